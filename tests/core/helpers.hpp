#pragma once
// Shared by the core tests: vectors and matrices printed by their text forms in failure
// messages, and the message of an expected error.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vector.hpp"

namespace orvelt {

template <class T, size_t N>
void PrintTo(const TVec<T, N>& v, std::ostream* out) {
    *out << toString(v);
}

template <class T, size_t Rows, size_t Columns>
void PrintTo(const TMat<T, Rows, Columns>& m, std::ostream* out) {
    *out << toString(m);
}

// The message of the E that `run` raises; a test failure when it raises none.
template <class E, class F>
std::string messageOf(F&& run) {
    try {
        run();
    } catch (const E& e) {
        return e.message();
    }
    ADD_FAILURE() << "no error raised";
    return "";
}

}  // namespace orvelt
