#pragma once
// Helpers at the boundary with C interfaces.

#include <cstddef>
#include <string>
#include <vector>

namespace orvelt {

// The characters before the first NUL of a fixed-length array; empty when it has no NUL.
std::string cleanString(const char* chars, size_t length);

template <size_t N>
std::string cleanString(const char (&chars)[N]) {
    return cleanString(chars, N);
}

// The address of the first element, or null for an empty sequence (even one with
// reserved storage). Valid while the sequence is neither resized nor freed.
template <class T>
T* toCPointer(std::vector<T>& items) {
    return items.empty() ? nullptr : items.data();
}
template <class T>
const T* toCPointer(const std::vector<T>& items) {
    return items.empty() ? nullptr : items.data();
}

}  // namespace orvelt
