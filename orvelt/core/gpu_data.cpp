/*
 * Gives each DataType its byte size, vertex format, description count and name, and builds,
 * resizes and exposes DataList records. The per-kind table here and the variant of DataList
 * elements are both generated from the same kind list as the enum, so table row, variant index and
 * kind value coincide. newDataList creates the empty sequence of the kind's element type. initData
 * and getRawData first check that a list's elements still match its tag, then resize or expose
 * them.
 */
#include "orvelt/core/gpu_data.hpp"

#include <cctype>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

namespace {

struct KindFacts {
    const char* name;
    uint32_t bytes;
    uint32_t descriptions;
};

// Rows follow ORVELT_DATA_KINDS and then Sampler2D, which is the enum's own order, so row i
// belongs to kind i; each row holds the name, sizeof the element and the description count.
constexpr KindFacts kindFacts[] = {
#define ORVELT_KIND_FACTS(member, element, format, descriptions) \
    {#member, uint32_t(sizeof(element)), descriptions},
    ORVELT_DATA_KINDS(ORVELT_KIND_FACTS)
#undef ORVELT_KIND_FACTS
    {"Sampler2D", 0, 1},
};

constexpr const KindFacts& factsOf(DataType kind) { return kindFacts[uint8_t(kind)]; }

// Vec3F32 gives vec3f32, the field name used in DataList errors and text.
std::string elementFieldName(DataType kind) {
    std::string name = factsOf(kind).name;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

uint32_t size(DataType kind) { return factsOf(kind).bytes; }

VkFormat getVkFormat(DataType kind) {
    for (const auto& [member, format] : TYPEMAP) {
        if (member == kind) return format;
    }
    throw KeyError("key not found: " + toString(kind));
}

uint32_t numberOfVertexInputAttributeDescriptors(DataType kind) {
    return factsOf(kind).descriptions;
}

uint32_t nLocationSlots(DataType kind) {
    // Vec3F64 has 24 bytes in 1 description, so it takes 2 slots; Mat4F32 has 64 bytes over 4
    // descriptions, 16 each, so it takes 1.
    return size(kind) / numberOfVertexInputAttributeDescriptors(kind) > 16 ? 2 : 1;
}

std::string toString(DataType kind) { return factsOf(kind).name; }

std::string toString(MemoryPerformanceHint hint) {
    return hint == MemoryPerformanceHint::PreferFastRead ? "PreferFastRead" : "PreferFastWrite";
}

uint32_t size(const ShaderAttribute& attribute, bool perDescriptor) {
    const uint32_t bytes = size(attribute.thetype);
    // The array count is ignored here: Mat3F32 gives 36 / 3 = 12.
    if (perDescriptor) return bytes / numberOfVertexInputAttributeDescriptors(attribute.thetype);
    return attribute.arrayCount == 0 ? bytes : attribute.arrayCount * bytes;
}

uint32_t size(const std::vector<ShaderAttribute>& attributes) {
    uint32_t total = 0;
    for (const ShaderAttribute& attribute : attributes) total += size(attribute, false);
    return total;
}

std::string toString(const ShaderAttribute& attribute) {
    return RecordText()
        .field("name", attribute.name)
        .field("thetype", attribute.thetype)
        .field("arrayCount", attribute.arrayCount)
        .field("perInstance", attribute.perInstance)
        .field("noInterpolation", attribute.noInterpolation)
        .field("memoryPerformanceHint", attribute.memoryPerformanceHint)
        .str();
}

DataList newDataList(DataType kind) {
    DataList list;
    list.thetype = kind;
    switch (kind) {
#define ORVELT_KIND_NEW(member, element, format, descriptions) \
    case DataType::member:                                     \
        list.elements = std::make_shared<std::vector<element>>(); \
        break;
        ORVELT_DATA_KINDS(ORVELT_KIND_NEW)
#undef ORVELT_KIND_NEW
        case DataType::Sampler2D:
            list.elements = std::monostate{};
            break;
    }
    return list;
}

void raiseDataListFieldError(DataType requested, DataType actual) {
    throw FieldDefect("field '" + elementFieldName(requested) +
                      "' is not accessible for type 'DataList' using 'thetype = " +
                      std::to_string(unsigned(actual)) + "'");
}

namespace {

// Rejects a record whose elements are not those of its tag, so that byte counts taken
// from the tag always describe the sequence at hand.
void checkElementsMatchTag(const DataList& list) {
    const bool present = std::visit(
        [](const auto& elements) {
            // A sampler holds no sequence, so monostate counts as present; every other alternative
            // needs a non-null pointer.
            if constexpr (std::is_same_v<std::decay_t<decltype(elements)>, std::monostate>) {
                return true;
            } else {
                return elements != nullptr;
            }
        },
        list.elements);
    if (!present || list.elements.index() != size_t(list.thetype)) {
        raiseDataListFieldError(list.thetype, list.thetype);
    }
}

}  // namespace

void initData(DataList& list, uint32_t n) {
    // The check comes before len is written, so a mismatched list raises with its length
    // unchanged.
    checkElementsMatchTag(list);
    list.len = n;
    std::visit(
        [n](auto& elements) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(elements)>, std::monostate>) {
                // New elements are value-initialised to zero; shrinking also shrinks the sequence
                // under every other copy, whose own len stays as it was.
                elements->resize(n);
            }
        },
        list.elements);
}

uint32_t size(const DataList& list) { return list.len * size(list.thetype); }

std::pair<void*, uint32_t> getRawData(const DataList& list) {
    // An empty list returns before the tag check, whatever its elements hold.
    if (list.len == 0 || list.thetype == DataType::Sampler2D) return {nullptr, 0};
    checkElementsMatchTag(list);
    return std::visit(
        [&list](const auto& elements) -> std::pair<void*, uint32_t> {
            if constexpr (std::is_same_v<std::decay_t<decltype(elements)>, std::monostate>) {
                return {nullptr, 0};
            } else {
                // Another copy may have shrunk the shared sequence; if it is longer, only the
                // first len elements count, so 3 Vec3F32 give 36 bytes.
                if (elements->size() < list.len) {
                    raiseIndexError(int64_t(list.len) - 1, 0, int64_t(elements->size()) - 1);
                }
                return {elements->data(), size(list)};
            }
        },
        list.elements);
}

std::string toString(const DataList& list) {
    RecordText text;
    text.field("len", list.len).field("thetype", list.thetype);
    if (list.thetype != DataType::Sampler2D) text.rawField(elementFieldName(list.thetype), "...");
    return text.str();
}

}  // namespace orvelt
