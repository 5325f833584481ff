/*
 * Tests cleanString's reading of fixed-size character buffers and toCPointer's pointer for empty
 * and filled vectors.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "orvelt/core/utils.hpp"

using namespace orvelt;

TEST(CleanString, StopsAtTheFirstNulAndIsEmptyWithoutOne) {
    char empty[256] = {};
    char name[256] = {};
    std::strcpy(name, "VK_KHR_surface");
    char full[256];
    std::memset(full, 'x', sizeof full);
    EXPECT_EQ(cleanString(empty), "");
    EXPECT_EQ(cleanString(name), "VK_KHR_surface");
    // A buffer with no NUL at all gives an empty string rather than one read past its end.
    EXPECT_EQ(cleanString(full), "");
}

TEST(ToCPointer, NullForAnEmptySequenceEvenWithStorage) {
    std::vector<int> items;
    items.reserve(8);
    // The vector has storage from reserve but no elements, and still gives nullptr.
    EXPECT_EQ(toCPointer(items), nullptr);
    items.push_back(4);
    EXPECT_EQ(toCPointer(items), items.data());
}
