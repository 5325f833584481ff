#pragma once
// Vectors and matrices printed by their text forms in failure messages.

#include <ostream>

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

}  // namespace orvelt
