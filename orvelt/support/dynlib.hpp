#pragma once
// Libraries opened by name at run time, and their functions looked up by name into one
// function table per library.

#include <initializer_list>
#include <string_view>

namespace orvelt {

// dlopen with immediate binding; null when the library cannot be opened.
void* openLibrary(const char* name);
// The address of `name` in `library`; null when it has none.
void* findSymbol(void* library, const char* name);

// For the libraries without which the program cannot start: the first of `names` that
// opens, or the report "could not load: <names joined by |>" on standard error and exit
// status 1.
void* openLibraryOrDie(std::initializer_list<const char*> names);
// `name` from `library`, or the report "could not import: <name>" and exit status 1.
void* findSymbolOrDie(void* library, const char* name);

template <class Fn>
void importOrDie(void* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(findSymbolOrDie(library, name));
}

}  // namespace orvelt
