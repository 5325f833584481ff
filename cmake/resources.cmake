# The resource packages: every file of lumifray/sounds/<package>/ is compiled into the
# engine library as bytes, so the executable reads no asset from disk.
set(ORVELT_RESOURCE_ROOT ${CMAKE_SOURCE_DIR}/lumifray/sounds)
set(ORVELT_RESOURCE_SOURCE ${CMAKE_BINARY_DIR}/generated/bundled_resources.cpp)
file(GLOB ORVELT_RESOURCE_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS ${ORVELT_RESOURCE_ROOT}/*/*)

add_custom_command(
  OUTPUT ${ORVELT_RESOURCE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DROOT=${ORVELT_RESOURCE_ROOT} -DOUT=${ORVELT_RESOURCE_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/tools/embed_resources.cmake
  DEPENDS ${ORVELT_RESOURCE_FILES} ${CMAKE_SOURCE_DIR}/tools/embed_resources.cmake
  COMMENT "Embedding the resource packages"
  VERBATIM)
list(APPEND ORVELT_GENERATED_SOURCES ${ORVELT_RESOURCE_SOURCE})
