# The Vulkan command pointers and their loaders, written from the registry that ships with
# the Vulkan headers, so that the generated code matches the headers it compiles against.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVELT_VK_REGISTRY /usr/share/vulkan/registry/vk.xml CACHE FILEPATH "The Vulkan registry vk.xml")

set(ORVELT_VK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/orvelt/core)
set(ORVELT_VK_GENERATED
  ${ORVELT_VK_GENERATED_DIR}/vulkan_commands.hpp
  ${ORVELT_VK_GENERATED_DIR}/vulkan_commands.cpp
  ${ORVELT_VK_GENERATED_DIR}/vulkan_xlib_commands.hpp
  ${ORVELT_VK_GENERATED_DIR}/vulkan_xlib_commands.cpp)
add_custom_command(
  OUTPUT ${ORVELT_VK_GENERATED}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/gen_vulkan_loaders.py
          ${ORVELT_VK_REGISTRY} ${CMAKE_BINARY_DIR}/generated
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_vulkan_loaders.py ${ORVELT_VK_REGISTRY}
  COMMENT "Generating the Vulkan loaders from ${ORVELT_VK_REGISTRY}"
  VERBATIM)
add_custom_target(orvelt_vulkan_loaders DEPENDS ${ORVELT_VK_GENERATED})
list(APPEND ORVELT_GENERATED_SOURCES
  ${ORVELT_VK_GENERATED_DIR}/vulkan_commands.cpp
  ${ORVELT_VK_GENERATED_DIR}/vulkan_xlib_commands.cpp)
list(APPEND ORVELT_GENERATED_TARGETS orvelt_vulkan_loaders)
