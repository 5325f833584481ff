#pragma once
// Resource packages: named sets of files compiled into the executable, so that nothing is
// read from disk at run time. One package is selected for the run; files are asked for by
// their plain name within it.

#include <span>
#include <string>
#include <string_view>

#include "orvelt/core/audiotypes.hpp"
#include "orvelt/support/bytestream.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {

// One compiled-in file. The entries are made by the build from the directory of each
// package; the bytes live in the executable's read-only data.
struct BundledFile {
    std::string_view package;
    std::string_view name;
    std::string_view bytes;
};
std::span<const BundledFile> bundledFiles();

using ResourcePackage = HashTable<std::string, std::string_view>;
// Package name → file name → bytes; names compare exactly.
const HashTable<std::string, ResourcePackage>& bundledResources();

// The package in use; set once by selectDefaultMod before any other thread exists.
extern std::string selectedMod;

// Start-up step: selects the build configuration's package.
void selectDefaultMod();

// A new stream over a copy of a file of the selected package, at its start.
// "Resource <name> not found" when the package has no such file.
ByteStream loadResource_intern(std::string_view name);

// Decodes a file of the selected package, by its extension (".au" or ".ogg", any letter
// case) tested before the lookup: "Unsupported audio file type: <name>" otherwise.
Sound loadAudio(std::string_view name);

}  // namespace orvelt
