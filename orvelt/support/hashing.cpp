#include "orvelt/support/hashing.hpp"

namespace orvelt {

uint64_t hashBytes(const void* data, size_t size) {
    // 64-bit FNV-1a, finished with a mix so that the low bits used for slots vary.
    auto bytes = static_cast<const unsigned char*>(data);
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ULL;
    }
    return mixHash(h);
}

}  // namespace orvelt
