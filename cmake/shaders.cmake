# orvelt_add_shaders(<target> HEADER <path> [NAMESPACE <ns>] SOURCES <file>...)
#
# Compiles each GLSL file to SPIR-V with glslangValidator at build time and embeds the
# words in one generated header, ${CMAKE_BINARY_DIR}/generated/<path>, which <target>
# depends on. Each shader becomes
#     inline constexpr uint32_t <name>[] = {...};
# inside namespace <ns> (default: shaders), where <name> is the file name with every
# character outside [A-Za-z0-9_] replaced by '_' (triangle.vert -> triangle_vert). The
# stage follows the file extension (.vert, .frag, .comp, ...), as glslangValidator reads it.
find_program(ORVELT_GLSLANG_VALIDATOR glslangValidator REQUIRED)

function(orvelt_add_shaders target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;NAMESPACE" "SOURCES")
  if(NOT arg_HEADER)
    message(FATAL_ERROR "orvelt_add_shaders(${target}): HEADER is required")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "orvelt_add_shaders(${target}): no SOURCES")
  endif()
  if(NOT arg_NAMESPACE)
    set(arg_NAMESPACE shaders)
  endif()

  set(header ${CMAKE_BINARY_DIR}/generated/${arg_HEADER})
  set(spv_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_spirv)
  set(spv_files)
  set(entries)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(file_name ${source} NAME)
    string(MAKE_C_IDENTIFIER ${file_name} symbol)
    set(spv ${spv_dir}/${file_name}.spv)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${spv_dir}
      COMMAND ${ORVELT_GLSLANG_VALIDATOR} -V --quiet -o ${spv} ${source}
      DEPENDS ${source}
      COMMENT "Compiling shader ${file_name}"
      VERBATIM)
    list(APPEND spv_files ${spv})
    list(APPEND entries "${symbol}=${spv}")
  endforeach()

  string(REPLACE ";" "|" entries_arg "${entries}")
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${header} -DNAMESPACE=${arg_NAMESPACE}
            "-DENTRIES=${entries_arg}" -P ${CMAKE_SOURCE_DIR}/tools/spirv_header.cmake
    DEPENDS ${spv_files} ${CMAKE_SOURCE_DIR}/tools/spirv_header.cmake
    COMMENT "Embedding SPIR-V in ${arg_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
endfunction()
