/*
 * Checks ByteStream over a six-byte string. Reads advance the position, a read longer than what
 * remains raises IOError and leaves the position where it was, and setPosition past the end stops
 * at the end.
 */
#include <gtest/gtest.h>

#include "orvelt/support/bytestream.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

using namespace orvelt;
using orvelt::testing::raised;

TEST(ByteStream, ReadsSeeksAndRefusesShortReads) {
    ByteStream stream(std::string("abcdef"));
    EXPECT_EQ(stream.readBytes(2), "ab");
    EXPECT_EQ(raised([&] { stream.readBytes(5); }), "IOError: cannot read from stream");
    EXPECT_EQ(stream.position(), 2u);
    EXPECT_EQ(stream.readAll(), "cdef");
    EXPECT_TRUE(stream.atEnd());
    stream.setPosition(100);
    EXPECT_EQ(stream.position(), 6u);
    stream.setPosition(1);
    EXPECT_FALSE(stream.atEnd());
    EXPECT_EQ(stream.readBytes(0), "");
    uint8_t bytes[2];
    // From position 1 the two bytes read are b and c.
    stream.readInto(bytes, 2);
    EXPECT_EQ(bytes[1], 'c');
}
