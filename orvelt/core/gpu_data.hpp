#pragma once
// The kinds of data that travel to the GPU, the shader attributes that name them, and
// DataList: a tagged list whose elements sit in one shared, packed sequence.

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <vulkan/vulkan.h>

#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vector.hpp"

namespace orvelt {

// X(member, element type, vertex format of one row, attribute descriptions), in the
// order of the members' values.
#define ORVELT_DATA_KINDS(X)                                        \
    X(Float32, float, VK_FORMAT_R32_SFLOAT, 1)                      \
    X(Float64, double, VK_FORMAT_R64_SFLOAT, 1)                     \
    X(Int8, int8_t, VK_FORMAT_R8_SINT, 1)                           \
    X(Int16, int16_t, VK_FORMAT_R16_SINT, 1)                        \
    X(Int32, int32_t, VK_FORMAT_R32_SINT, 1)                        \
    X(Int64, int64_t, VK_FORMAT_R64_SINT, 1)                        \
    X(UInt8, uint8_t, VK_FORMAT_R8_UINT, 1)                         \
    X(UInt16, uint16_t, VK_FORMAT_R16_UINT, 1)                      \
    X(UInt32, uint32_t, VK_FORMAT_R32_UINT, 1)                      \
    X(UInt64, uint64_t, VK_FORMAT_R64_UINT, 1)                      \
    X(Vec2I32, TVec2<int32_t>, VK_FORMAT_R32G32_SINT, 1)            \
    X(Vec2I64, TVec2<int64_t>, VK_FORMAT_R64G64_SINT, 1)            \
    X(Vec3I32, TVec3<int32_t>, VK_FORMAT_R32G32B32_SINT, 1)         \
    X(Vec3I64, TVec3<int64_t>, VK_FORMAT_R64G64B64_SINT, 1)         \
    X(Vec4I32, TVec4<int32_t>, VK_FORMAT_R32G32B32A32_SINT, 1)      \
    X(Vec4I64, TVec4<int64_t>, VK_FORMAT_R64G64B64A64_SINT, 1)      \
    X(Vec2U32, TVec2<uint32_t>, VK_FORMAT_R32G32_UINT, 1)           \
    X(Vec2U64, TVec2<uint64_t>, VK_FORMAT_R64G64_UINT, 1)           \
    X(Vec3U32, TVec3<uint32_t>, VK_FORMAT_R32G32B32_UINT, 1)        \
    X(Vec3U64, TVec3<uint64_t>, VK_FORMAT_R64G64B64_UINT, 1)        \
    X(Vec4U32, TVec4<uint32_t>, VK_FORMAT_R32G32B32A32_UINT, 1)     \
    X(Vec4U64, TVec4<uint64_t>, VK_FORMAT_R64G64B64A64_UINT, 1)     \
    X(Vec2F32, TVec2<float>, VK_FORMAT_R32G32_SFLOAT, 1)            \
    X(Vec2F64, TVec2<double>, VK_FORMAT_R64G64_SFLOAT, 1)           \
    X(Vec3F32, TVec3<float>, VK_FORMAT_R32G32B32_SFLOAT, 1)         \
    X(Vec3F64, TVec3<double>, VK_FORMAT_R64G64B64_SFLOAT, 1)        \
    X(Vec4F32, TVec4<float>, VK_FORMAT_R32G32B32A32_SFLOAT, 1)      \
    X(Vec4F64, TVec4<double>, VK_FORMAT_R64G64B64A64_SFLOAT, 1)     \
    X(Mat2F32, TMat2<float>, VK_FORMAT_R32G32_SFLOAT, 2)            \
    X(Mat2F64, TMat2<double>, VK_FORMAT_R64G64_SFLOAT, 2)           \
    X(Mat23F32, TMat23<float>, VK_FORMAT_R32G32B32_SFLOAT, 2)       \
    X(Mat23F64, TMat23<double>, VK_FORMAT_R64G64B64_SFLOAT, 2)      \
    X(Mat32F32, TMat32<float>, VK_FORMAT_R32G32_SFLOAT, 3)          \
    X(Mat32F64, TMat32<double>, VK_FORMAT_R64G64_SFLOAT, 3)         \
    X(Mat3F32, TMat3<float>, VK_FORMAT_R32G32B32_SFLOAT, 3)         \
    X(Mat3F64, TMat3<double>, VK_FORMAT_R64G64B64_SFLOAT, 3)        \
    X(Mat34F32, TMat34<float>, VK_FORMAT_R32G32B32A32_SFLOAT, 3)    \
    X(Mat34F64, TMat34<double>, VK_FORMAT_R64G64B64A64_SFLOAT, 3)   \
    X(Mat43F32, TMat43<float>, VK_FORMAT_R32G32B32_SFLOAT, 4)       \
    X(Mat43F64, TMat43<double>, VK_FORMAT_R64G64B64_SFLOAT, 4)      \
    X(Mat4F32, TMat4<float>, VK_FORMAT_R32G32B32A32_SFLOAT, 4)      \
    X(Mat4F64, TMat4<double>, VK_FORMAT_R64G64B64A64_SFLOAT, 4)

enum class DataType : uint8_t {
#define ORVELT_KIND_MEMBER(member, element, format, descriptions) member,
    ORVELT_DATA_KINDS(ORVELT_KIND_MEMBER)
#undef ORVELT_KIND_MEMBER
    // A texture sampler binding: no storage and no vertex format.
    Sampler2D,
};

// The vertex format of every kind but Sampler2D; a matrix has the format of one row.
inline constexpr std::pair<DataType, VkFormat> TYPEMAP[] = {
#define ORVELT_KIND_FORMAT(member, element, format, descriptions) {DataType::member, format},
    ORVELT_DATA_KINDS(ORVELT_KIND_FORMAT)
#undef ORVELT_KIND_FORMAT
};
static_assert(std::size(TYPEMAP) == 42 && uint8_t(DataType::Sampler2D) == 42);

// Byte size of one value (0 for Sampler2D).
uint32_t size(DataType kind);
// Raises KeyError "key not found: Sampler2D" for the sampler.
VkFormat getVkFormat(DataType kind);
// One description per matrix row, one for everything else.
uint32_t numberOfVertexInputAttributeDescriptors(DataType kind);
// Shader locations one description takes: 2 when it holds more than 16 bytes.
uint32_t nLocationSlots(DataType kind);
std::string toString(DataType kind);

enum class MemoryPerformanceHint : uint8_t { PreferFastRead, PreferFastWrite };
std::string toString(MemoryPerformanceHint hint);

// One shader input, output, uniform or sampler; written as a record value, a field left
// out having its zero value.
struct ShaderAttribute {
    std::string name{};
    DataType thetype = DataType::Float32;
    uint32_t arrayCount = 0;  // 0 for a single value
    bool perInstance = false;
    bool noInterpolation = false;
    MemoryPerformanceHint memoryPerformanceHint = MemoryPerformanceHint::PreferFastRead;

    bool operator==(const ShaderAttribute&) const = default;
};

// perDescriptor: the bytes of one attribute description (one matrix row), which is the
// distance between a matrix's row descriptions; otherwise the whole attribute with its
// array count.
uint32_t size(const ShaderAttribute& attribute, bool perDescriptor = false);
// The whole attributes summed.
uint32_t size(const std::vector<ShaderAttribute>& attributes);
std::string toString(const ShaderAttribute& attribute);

// The element type of each kind: DataTypeOf<Vec3f>::value is DataType::Vec3F32.
template <class T>
struct DataTypeOf;
#define ORVELT_KIND_OF(member, element, format, descriptions) \
    template <>                                               \
    struct DataTypeOf<element> {                              \
        static constexpr DataType value = DataType::member;   \
    };
ORVELT_DATA_KINDS(ORVELT_KIND_OF)
#undef ORVELT_KIND_OF

template <class T>
concept GpuElement = requires { DataTypeOf<T>::value; };

template <GpuElement T>
constexpr DataType getDataType() {
    return DataTypeOf<T>::value;
}

// Alternative i holds the elements of DataType i; a Sampler2D list holds none.
using DataListElements = std::variant<
#define ORVELT_KIND_ELEMENTS(member, element, format, descriptions) \
    std::shared_ptr<std::vector<element>>,
    ORVELT_DATA_KINDS(ORVELT_KIND_ELEMENTS)
#undef ORVELT_KIND_ELEMENTS
        std::monostate>;
static_assert(std::variant_size_v<DataListElements> == 43);

// Copies share the elements; each copy keeps its own `len`. Make lists with
// newDataList: `elements` must hold the alternative of `thetype`. A fresh record is an
// empty Float32 list.
struct DataList {
    uint32_t len = 0;
    DataType thetype = DataType::Float32;
    DataListElements elements = std::make_shared<std::vector<float>>();
};

DataList newDataList(DataType kind);

// FieldDefect "field 'vec3f32' is not accessible for type 'DataList' using 'thetype = 26'".
[[noreturn]] void raiseDataListFieldError(DataType requested, DataType actual);

// The shared sequence itself, not a copy: changes through it reach every copy of the list.
template <GpuElement T>
std::shared_ptr<std::vector<T>> getValues(const DataList& list) {
    constexpr DataType kind = getDataType<T>();
    auto* elements = std::get_if<size_t(kind)>(&list.elements);
    if (list.thetype != kind || elements == nullptr || *elements == nullptr) {
        raiseDataListFieldError(kind, list.thetype);
    }
    return *elements;
}

// `len` is set before the kind is checked, as callers may observe after a failure.
template <GpuElement T>
void setValues(DataList& list, const std::vector<T>& values) {
    list.len = static_cast<uint32_t>(values.size());
    getValues<T>(list)->assign(values.begin(), values.end());
}

template <GpuElement T>
void setValues(DataList& list, std::initializer_list<T> values) {
    setValues(list, std::vector<T>(values));
}

template <GpuElement T>
DataList newDataList(const std::vector<T>& values) {
    DataList list = newDataList(getDataType<T>());
    setValues(list, values);
    return list;
}

template <GpuElement T>
DataList newDataList(std::initializer_list<T> values) {
    return newDataList(std::vector<T>(values));
}

// Sets `len` to n and resizes the shared elements to n, new ones zero.
void initData(DataList& list, uint32_t n);
// len × size(thetype) bytes.
uint32_t size(const DataList& list);
// The first element and len × size(thetype) bytes; (null, 0) when empty or a sampler.
// Raises IndexDefect when the shared elements hold fewer than this copy's `len`, so that
// no caller reads past them.
std::pair<void*, uint32_t> getRawData(const DataList& list);
// "(len: 3, thetype: Vec3F32, vec3f32: ...)"
std::string toString(const DataList& list);

}  // namespace orvelt
