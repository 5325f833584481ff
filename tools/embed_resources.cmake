# Writes a C++ source holding every file of the resource packages as bytes:
#   cmake -DROOT=<dir with one sub-directory per package> -DOUT=<file.cpp> -P embed_resources.cmake
# Each package is a directory below ROOT and its files are the regular files directly in
# it; the package's name is the directory's name and each file keeps its own name.
cmake_minimum_required(VERSION 3.25)

set(chunk 48)
set(entries "")
set(data "")
set(index 0)
file(GLOB package_dirs LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
list(SORT package_dirs)
foreach(package IN LISTS package_dirs)
  if(NOT IS_DIRECTORY ${ROOT}/${package})
    continue()
  endif()
  file(GLOB files LIST_DIRECTORIES false RELATIVE ${ROOT}/${package} ${ROOT}/${package}/*)
  list(SORT files)
  foreach(name IN LISTS files)
    file(READ ${ROOT}/${package}/${name} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(APPEND data "// ${package}/${name}\nconst char file${index}[] =\n")
    set(at 0)
    math(EXPR step "${chunk} * 2")
    while(at LESS hex_length)
      string(SUBSTRING "${hex}" ${at} ${step} piece)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" piece "${piece}")
      string(APPEND data "    \"${piece}\"\n")
      math(EXPR at "${at} + ${step}")
    endwhile()
    if(size EQUAL 0)
      string(APPEND data "    \"\"\n")
    endif()
    string(APPEND data "    ;\n\n")
    string(APPEND entries
      "    {\"${package}\", \"${name}\", std::string_view(file${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()

if(index EQUAL 0)
  set(table "const BundledFile* const files = nullptr;\n")
else()
  set(table "const BundledFile files[] = {\n${entries}};\n")
endif()

file(WRITE ${OUT}.tmp
"// Made by tools/embed_resources.cmake from the resource package directories; do not edit.
#include \"orvelt/resources.hpp\"

namespace orvelt {
namespace {

${data}${table}
}  // namespace

std::span<const BundledFile> bundledFiles() { return {files, ${index}}; }

}  // namespace orvelt
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
