#pragma once
// A byte stream over a string held in memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelt {

class ByteStream {
public:
    explicit ByteStream(std::string data) : data_(std::move(data)) {}

    // The next n bytes; IOError "cannot read from stream" when fewer are left, and the
    // position stays where it was.
    std::string readBytes(size_t n);
    void readInto(void* target, size_t n);
    // Everything from the position to the end.
    std::string readAll();
    // Moves to an absolute position, clamped to the length.
    void setPosition(size_t position);
    size_t position() const { return position_; }
    bool atEnd() const { return position_ >= data_.size(); }
    size_t size() const { return data_.size(); }
    std::string_view data() const { return data_; }

private:
    std::string data_;
    size_t position_ = 0;
};

}  // namespace orvelt
