/*
 * Tests the GPU data descriptions. For each DataType value it checks the name, byte size, vertex
 * attribute descriptions, location slots and Vulkan format. It also covers ShaderAttribute sizes,
 * equality and text form. The rest tests DataList, a typed element sequence whose copies share the
 * element storage but keep their own len. That len is what sizes and raw data use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

TEST(DataType, FactsOfEveryKind) {
    struct Case {
        const char* name;
        uint32_t bytes;
        int format;  // -1: none
        uint32_t descriptions, slots;
    } kinds[] = {
        {"Float32", 4, 100, 1, 1},    {"Float64", 8, 112, 1, 1},    {"Int8", 1, 14, 1, 1},
        {"Int16", 2, 75, 1, 1},       {"Int32", 4, 99, 1, 1},       {"Int64", 8, 111, 1, 1},
        {"UInt8", 1, 13, 1, 1},       {"UInt16", 2, 74, 1, 1},      {"UInt32", 4, 98, 1, 1},
        {"UInt64", 8, 110, 1, 1},     {"Vec2I32", 8, 102, 1, 1},    {"Vec2I64", 16, 114, 1, 1},
        {"Vec3I32", 12, 105, 1, 1},   {"Vec3I64", 24, 117, 1, 2},   {"Vec4I32", 16, 108, 1, 1},
        {"Vec4I64", 32, 120, 1, 2},   {"Vec2U32", 8, 101, 1, 1},    {"Vec2U64", 16, 113, 1, 1},
        {"Vec3U32", 12, 104, 1, 1},   {"Vec3U64", 24, 116, 1, 2},   {"Vec4U32", 16, 107, 1, 1},
        {"Vec4U64", 32, 119, 1, 2},   {"Vec2F32", 8, 103, 1, 1},    {"Vec2F64", 16, 115, 1, 1},
        {"Vec3F32", 12, 106, 1, 1},   {"Vec3F64", 24, 118, 1, 2},   {"Vec4F32", 16, 109, 1, 1},
        {"Vec4F64", 32, 121, 1, 2},   {"Mat2F32", 16, 103, 2, 1},   {"Mat2F64", 32, 115, 2, 1},
        {"Mat23F32", 24, 106, 2, 1},  {"Mat23F64", 48, 118, 2, 2},  {"Mat32F32", 24, 103, 3, 1},
        {"Mat32F64", 48, 115, 3, 1},  {"Mat3F32", 36, 106, 3, 1},   {"Mat3F64", 72, 118, 3, 2},
        {"Mat34F32", 48, 109, 3, 1},  {"Mat34F64", 96, 121, 3, 2},  {"Mat43F32", 48, 106, 4, 1},
        {"Mat43F64", 96, 118, 4, 2},  {"Mat4F32", 64, 109, 4, 1},   {"Mat4F64", 128, 121, 4, 2},
        {"Sampler2D", 0, -1, 1, 1},
    };
    static_assert(std::size(kinds) == 43);
    // The table is indexed by the enum's underlying value, so its rows must follow DataType's
    // declaration order from 0 to 42.
    for (uint8_t value = 0; value < 43; ++value) {
        const auto kind = DataType(value);
        const Case& c = kinds[value];
        EXPECT_EQ(toString(kind), c.name) << int(value);
        EXPECT_EQ(size(kind), c.bytes) << c.name;
        EXPECT_EQ(numberOfVertexInputAttributeDescriptors(kind), c.descriptions) << c.name;
        EXPECT_EQ(nLocationSlots(kind), c.slots) << c.name;
        if (c.format >= 0) {
            EXPECT_EQ(int(getVkFormat(kind)), c.format) << c.name;
            // TYPEMAP is indexed by the same value and pairs each kind that has a format.
            EXPECT_EQ(TYPEMAP[value].first, kind);
        }
    }
    static_assert(sizeof(DataType) == 1 && sizeof(MemoryPerformanceHint) == 1);
    // Sampler2D has no format, so getVkFormat raises instead of returning one.
    EXPECT_EQ(raised([] { getVkFormat(DataType::Sampler2D); }),
              "KeyError: key not found: Sampler2D");
    EXPECT_EQ(toString(MemoryPerformanceHint(1)), "PreferFastWrite");
    EXPECT_EQ(toString(MemoryPerformanceHint::PreferFastRead), "PreferFastRead");
}

TEST(ShaderAttribute, Sizes) {
    struct Case {
        DataType kind;
        uint32_t arrayCount, perDescription, whole;
    } cases[] = {
        {DataType::Mat4F32, 0, 16, 64},   {DataType::Mat4F32, 3, 16, 192},
        {DataType::Mat34F64, 0, 32, 96},  {DataType::Mat43F64, 0, 24, 96},
        {DataType::Mat23F32, 0, 12, 24},  {DataType::Mat32F64, 2, 16, 96},
        {DataType::Vec3F32, 4, 12, 48},   {DataType::Sampler2D, 5, 0, 0},
        {DataType::UInt8, 0, 1, 1},
    };
    for (const auto& c : cases) {
        ShaderAttribute attribute{.thetype = c.kind, .arrayCount = c.arrayCount};
        EXPECT_EQ(size(attribute, true), c.perDescription) << toString(attribute);
        EXPECT_EQ(size(attribute, false), c.whole) << toString(attribute);
    }
    std::vector<ShaderAttribute> vertexInputs = {
        {.name = "position", .thetype = DataType::Vec3F32},
        {.name = "color", .thetype = DataType::Vec4F32},
        {.name = "transform", .thetype = DataType::Mat4F32, .perInstance = true},
        {.name = "texture", .thetype = DataType::Sampler2D, .arrayCount = 4},
    };
    // 12 + 16 + 64 + 0 = 92. The sampler adds nothing, whatever its arrayCount.
    EXPECT_EQ(size(vertexInputs), 92u);
    EXPECT_EQ(size(std::vector<ShaderAttribute>{}), 0u);
}

TEST(ShaderAttribute, EqualityAndTextForm) {
    const ShaderAttribute base{.name = "color", .thetype = DataType::Vec4F32};
    EXPECT_EQ(base, (ShaderAttribute{.name = "color", .thetype = DataType::Vec4F32}));
    std::vector<ShaderAttribute> others(6, base);
    others[0].name = "colour";
    others[1].thetype = DataType::Vec4F64;
    others[2].arrayCount = 1;
    others[3].perInstance = true;
    others[4].noInterpolation = true;
    others[5].memoryPerformanceHint = MemoryPerformanceHint::PreferFastWrite;
    // Every field takes part in equality: changing any one of the six makes the attributes
    // unequal.
    for (const auto& other : others) EXPECT_NE(base, other) << toString(other);

    EXPECT_EQ(toString(ShaderAttribute{}),
              "(name: \"\", thetype: Float32, arrayCount: 0, perInstance: false, "
              "noInterpolation: false, memoryPerformanceHint: PreferFastRead)");
    EXPECT_EQ(toString(ShaderAttribute{.name = "transform",
                                       .thetype = DataType::Mat4F32,
                                       .arrayCount = 2,
                                       .perInstance = true,
                                       .noInterpolation = true,
                                       .memoryPerformanceHint =
                                           MemoryPerformanceHint::PreferFastWrite}),
              "(name: \"transform\", thetype: Mat4F32, arrayCount: 2, perInstance: true, "
              "noInterpolation: true, memoryPerformanceHint: PreferFastWrite)");
}

TEST(DataList, ElementKinds) {
    EXPECT_EQ(getDataType<Vec2f>(), DataType::Vec2F32);
    // The raw values are positions in the kinds table: 24 is Vec3F32, 26 is Vec4F32 and 40 is
    // Mat4F32.
    EXPECT_EQ(uint8_t(getDataType<Vec3f>()), 24);
    EXPECT_EQ(uint8_t(getDataType<Vec4f>()), 26);
    EXPECT_EQ(uint8_t(getDataType<Mat4>()), 40);
    EXPECT_EQ(getDataType<TMat32<double>>(), DataType::Mat32F64);
    EXPECT_EQ(getDataType<uint8_t>(), DataType::UInt8);
    EXPECT_EQ(getDataType<int64_t>(), DataType::Int64);
}

TEST(DataList, InitDataResizesWithZeros) {
    DataList list = newDataList(DataType::Vec3F32);
    EXPECT_EQ(list.len, 0u);
    // An empty list hands out a null pointer and zero bytes.
    EXPECT_EQ(getRawData(list), (std::pair<void*, uint32_t>{nullptr, 0}));
    initData(list, 4);
    EXPECT_EQ(*getValues<Vec3f>(list), std::vector<Vec3f>(4, newVec3f(0, 0, 0)));
    // 4 elements of 12 bytes each.
    EXPECT_EQ(size(list), 48u);
    EXPECT_EQ(getRawData(list).second, 48u);
    EXPECT_EQ(getRawData(list).first, getValues<Vec3f>(list)->data());

    DataList five = newDataList({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
    initData(five, 2);
    // Shrinking keeps the leading elements, and growing pads with zeros.
    EXPECT_EQ(*getValues<float>(five), (std::vector<float>{1, 2}));
    initData(five, 3);
    EXPECT_EQ(*getValues<float>(five), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(five.len, 3u);
}

TEST(DataList, RawBytesOfMatrices) {
    DataList list = newDataList({translate3d(1, 2, 3), scale3d(4, 5, 6)});
    EXPECT_EQ(list.thetype, DataType::Mat4F32);
    EXPECT_EQ(list.len, 2u);
    auto [data, bytes] = getRawData(list);
    ASSERT_EQ(bytes, 128u);
    float elements[32];
    std::memcpy(elements, data, bytes);
    // The translations sit at floats 3, 7 and 11, the last of each of the first three groups of
    // four. The second matrix starts at float 16.
    EXPECT_EQ(elements[3], 1.0f);
    EXPECT_EQ(elements[7], 2.0f);
    EXPECT_EQ(elements[11], 3.0f);
    EXPECT_EQ(elements[16 + 10], 6.0f);
    EXPECT_EQ(elements[16 + 15], 1.0f);
}

TEST(DataList, CopiesShareElementsButKeepTheirLength) {
    DataList a = newDataList({newVec3f(1, 1, 1)});
    DataList b = a;
    setValues(a, {newVec3f(1, 2, 3), newVec3f(4, 5, 6), newVec3f(7, 8, 9)});
    // The copy sees all three new elements through the shared storage, yet its len stays 1, so its
    // byte size stays 12.
    EXPECT_EQ(getValues<Vec3f>(b)->size(), 3u);
    EXPECT_EQ((*getValues<Vec3f>(b))[2], newVec3f(7, 8, 9));
    EXPECT_EQ(b.len, 1u);
    EXPECT_EQ(size(b), 12u);
    EXPECT_EQ(getRawData(b).second, 12u);

    // Writes through the handed-out sequence reach every copy.
    (*getValues<Vec3f>(b))[0] = newVec3f(-1, -1, -1);
    EXPECT_EQ((*getValues<Vec3f>(a))[0], newVec3f(-1, -1, -1));

    // A copy taken while the list was longer may not read past the shared elements.
    DataList stale = a;
    setValues(a, {newVec3f(0, 0, 0)});
    EXPECT_EQ(stale.len, 3u);
    EXPECT_EQ(size(stale), 36u);
    // getRawData checks its last index, len - 1 = 2, against the shared elements, which now run
    // only from 0 to 0.
    EXPECT_EQ(raised([&] { getRawData(stale); }), "IndexDefect: index 2 not in 0 .. 0");
    setValues(a, std::vector<Vec3f>{});
    EXPECT_EQ(a.len, 0u);
    EXPECT_EQ(getRawData(a), (std::pair<void*, uint32_t>{nullptr, 0}));
    EXPECT_EQ(raised([&] { getRawData(stale); }), "IndexDefect: index 2 not in 0 .. -1");
    // Resizing through the stale copy grows the shared elements to 3, but a.len is still 0, so `a`
    // still hands out nothing.
    initData(stale, 3);
    EXPECT_EQ(getRawData(a), (std::pair<void*, uint32_t>{nullptr, 0}));
    EXPECT_EQ(getRawData(stale).second, 36u);
}

TEST(DataList, Samplers) {
    DataList list = newDataList(DataType::Sampler2D);
    // A sampler list holds no element storage at all.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list.elements));
    initData(list, 3);
    EXPECT_EQ(list.len, 3u);
    // len counts samplers, but they contribute no bytes.
    EXPECT_EQ(size(list), 0u);
    EXPECT_EQ(getRawData(list), (std::pair<void*, uint32_t>{nullptr, 0}));
    EXPECT_EQ(toString(list), "(len: 3, thetype: Sampler2D)");
    EXPECT_THROW(getValues<float>(list), FieldDefect);
}

TEST(DataList, WrongKindIsRefused) {
    DataList colours = newDataList({Vec4f{1, 0, 0, 1}});
    const std::string asVec3 =
        "field 'vec3f32' is not accessible for type 'DataList' using 'thetype = 26'";
    struct Case {
        const char* name;
        std::function<void()> access;
        std::string message;
    } cases[] = {
        {"getValues", [&] { getValues<Vec3f>(colours); }, asVec3},
        {"setValues", [&] { setValues(colours, {newVec3f(1, 2, 3), newVec3f(4, 5, 6)}); }, asVec3},
        {"matrix as float",
         [] {
             DataList m = newDataList(DataType::Mat4F32);
             getValues<float>(m);
         },
         "field 'float32' is not accessible for type 'DataList' using 'thetype = 40'"},
        {"sampler as uint8",
         [] { getValues<uint8_t>(newDataList(DataType::Sampler2D)); },
         "field 'uint8' is not accessible for type 'DataList' using 'thetype = 42'"},
    };
    for (const auto& c : cases) EXPECT_EQ(raised(c.access), "FieldDefect: " + c.message) << c.name;
    // setValues has set the length before it found the kind wrong; the elements are kept.
    EXPECT_EQ(colours.len, 2u);
    EXPECT_EQ(getValues<Vec4f>(colours)->size(), 1u);
}

TEST(DataList, TextForms) {
    EXPECT_EQ(toString(newDataList({newVec3f(1, 2, 3), newVec3f(4, 5, 6), newVec3f(7, 8, 9)})),
              "(len: 3, thetype: Vec3F32, vec3f32: ...)");
    EXPECT_EQ(toString(newDataList(DataType::Mat4F64)), "(len: 0, thetype: Mat4F64, mat4f64: ...)");
    // A default DataList is an empty Float32 list. The elements are always elided as "...".
    EXPECT_EQ(toString(DataList{}), "(len: 0, thetype: Float32, float32: ...)");
}
