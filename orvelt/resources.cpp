/*
 * Builds, on first use, a lookup from package name to file name to bytes out of the compiled-in
 * file list, and serves files of the package named by selectedMod as fresh streams over copies.
 * loadAudio picks a decoder from the file's extension and then reads the file through that same
 * lookup.
 */
#include "orvelt/resources.hpp"

#include <filesystem>

#include "orvelt/core/buildconfig.hpp"
#include "orvelt/resources/audio.hpp"
#include "orvelt/support/errors.hpp"

namespace orvelt {

std::string selectedMod;

// A program built without resource packages has none; a program built with them links
// its generated table, which takes the place of this one.
[[gnu::weak]] std::span<const BundledFile> bundledFiles() { return {}; }

const HashTable<std::string, ResourcePackage>& bundledResources() {
    // Built on the first call only; every later call returns this same table.
    static const HashTable<std::string, ResourcePackage> packages = [] {
        HashTable<std::string, ResourcePackage> table;
        for (const BundledFile& file : bundledFiles())
            table.getOrInsert(std::string(file.package)).set(std::string(file.name), file.bytes);
        return table;
    }();
    return packages;
}

void selectDefaultMod() { selectedMod = std::string(DEFAULT_PACKAGE); }

ByteStream loadResource_intern(std::string_view name) {
    // When selectedMod names no package, the table's own lookup error rises before the file is
    // looked for.
    const ResourcePackage& package = bundledResources()[selectedMod];
    const std::string_view* bytes = package.find(name);
    if (!bytes) throw Exception("Resource " + std::string(name) + " not found");
    // The bytes are copied, so the stream owns its data instead of pointing into the executable.
    return ByteStream(std::string(*bytes));
}

Sound loadAudio(std::string_view name) {
    std::string extension = std::filesystem::path(name).extension().string();
    // Only ASCII letters are lowered, so "Boom.OGG" matches ".ogg"; a name without a dot has an
    // empty extension and reaches the error.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (extension == ".au") {
        ByteStream stream = loadResource_intern(name);
        return readAU(stream);
    }
    if (extension == ".ogg") {
        ByteStream stream = loadResource_intern(name);
        return readVorbis(stream);
    }
    throw Exception("Unsupported audio file type: " + std::string(name));
}

}  // namespace orvelt
