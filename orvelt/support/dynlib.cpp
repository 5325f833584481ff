/*
 * Wraps dlopen and dlsym, and turns a failure to load a required library or symbol into a one-line
 * report on standard error and exit status 1.
 */
#include "orvelt/support/dynlib.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace orvelt {
namespace {

// Standard output is flushed first so its pending text comes before the report; _exit then skips
// atexit handlers and static destructors.
[[noreturn]] void dieWith(const std::string& line) {
    std::fflush(stdout);
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

void* openLibrary(const char* name) { return ::dlopen(name, RTLD_NOW); }

void* findSymbol(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

void* openLibraryOrDie(std::initializer_list<const char*> names) {
    std::string tried;
    for (const char* name : names) {
        if (void* library = openLibrary(name)) return library;
        // Puts '|' between the names tried, none before the first, giving "a|b".
        tried += tried.empty() ? "" : "|";
        tried += name;
    }
    dieWith("could not load: " + tried);
}

void* findSymbolOrDie(void* library, const char* name) {
    void* symbol = findSymbol(library, name);
    if (!symbol) dieWith(std::string("could not import: ") + name);
    return symbol;
}

}  // namespace orvelt
