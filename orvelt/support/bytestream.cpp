/*
 * Reads from an in-memory string by advancing one shared position; a read that runs past the end
 * raises IOError and leaves the position where it was.
 */
#include "orvelt/support/bytestream.hpp"

#include <algorithm>
#include <cstring>

#include "orvelt/support/errors.hpp"

namespace orvelt {

void ByteStream::readInto(void* target, size_t n) {
    // Comparing n with the bytes left cannot overflow the way position_ + n could; with 10 bytes
    // at position 8, n = 3 exceeds 2 and throws.
    if (n > data_.size() - position_) throw IOError("cannot read from stream");
    if (n > 0) std::memcpy(target, data_.data() + position_, n);
    position_ += n;
}

std::string ByteStream::readBytes(size_t n) {
    if (n > data_.size() - position_) throw IOError("cannot read from stream");
    std::string out = data_.substr(position_, n);
    position_ += n;
    return out;
}

std::string ByteStream::readAll() {
    std::string out = data_.substr(position_);
    position_ = data_.size();
    return out;
}

void ByteStream::setPosition(size_t position) { position_ = std::min(position, data_.size()); }

}  // namespace orvelt
