#pragma once
// The hash functions of the engine's tables: deterministic, so that a table's slot order
// depends only on its history of inserts.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvelt {

uint64_t hashBytes(const void* data, size_t size);

inline uint64_t mixHash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Combines a field's hash into a running hash of a record.
inline uint64_t combineHash(uint64_t seed, uint64_t value) {
    return mixHash(seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}

template <class T>
struct Hash;

template <>
struct Hash<std::string> {
    uint64_t operator()(std::string_view s) const { return hashBytes(s.data(), s.size()); }
};

template <class T>
    requires std::integral<T> || std::is_enum_v<T>
struct Hash<T> {
    uint64_t operator()(T value) const { return mixHash(static_cast<uint64_t>(value)); }
};

template <class T>
struct Hash<T*> {
    uint64_t operator()(const T* p) const { return mixHash(reinterpret_cast<uintptr_t>(p)); }
};

// Shared objects are keyed by identity.
template <class T>
struct Hash<std::shared_ptr<T>> {
    uint64_t operator()(const std::shared_ptr<T>& p) const {
        return mixHash(reinterpret_cast<uintptr_t>(p.get()));
    }
};

}  // namespace orvelt
