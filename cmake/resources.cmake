# orvelt_add_resource_packages(<target> <folder>)
#
# Compiles every file of <folder>/<package>/ into the executable <target> as bytes, so
# that it reads no asset from disk. The table goes straight into the executable's own
# objects: the engine library's empty fallback table is replaced only by an object that
# is linked in for sure, not by an archive member nothing asks for.
function(orvelt_add_resource_packages target folder)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "orvelt_add_resource_packages(${target}): not an executable")
  endif()
  get_filename_component(folder ${folder} ABSOLUTE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundled_resources.cpp)
  file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${folder}/*/*)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DROOT=${folder} -DOUT=${source}
            -P ${CMAKE_SOURCE_DIR}/tools/embed_resources.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/tools/embed_resources.cmake
    COMMENT "Embedding the resource packages of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
