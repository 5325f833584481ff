/*
 * Builds the lookup tables behind the key and button conversions at compile time: a 256-entry
 * array indexed by X keycode, and key names in enum order. Both come from ORVELT_KEY_TABLE, the
 * same table that defines Key, so the names and the values cannot drift apart.
 */
#include "orvelt/platform/linux/symkey_map.hpp"

namespace orvelt {
namespace {

// X keycodes are one byte.
constexpr std::array<Key, 256> keysByKeycode = [] {
    // Value-initialised, so every keycode without an entry reads as value 0, which is
    // Key::UnmappedKey.
    std::array<Key, 256> keys{};
    for (const KeycodeEntry& entry : KeyTypeMap) keys[entry.keycode] = entry.key;
    return keys;
}();

#define ORVELT_KEY_NAME(name, keycode) #name,
// "UnmappedKey" comes first because it is value 0 and not in the table. That makes each name's
// index equal to its enum value.
constexpr std::array<std::string_view, keyCount> keyNames{"UnmappedKey",
                                                          ORVELT_KEY_TABLE(ORVELT_KEY_NAME)};
#undef ORVELT_KEY_NAME

}  // namespace

Key keyForKeycode(uint32_t keycode) {
    // Keycodes above 255 never reach the array. For example, 38 gives Key::A and 300 gives
    // UnmappedKey.
    return keycode < keysByKeycode.size() ? keysByKeycode[keycode] : Key::UnmappedKey;
}

MouseButton buttonForNumber(uint32_t button) {
    // A linear search over the three entries, so a number such as 4 gives UnmappedButton.
    for (const ButtonEntry& entry : MouseButtonTypeMap) {
        if (entry.button == button) return entry.mouseButton;
    }
    return MouseButton::UnmappedButton;
}

std::string_view keyName(Key key) {
    auto index = static_cast<size_t>(key);
    // "?" is returned only for a value cast in from outside the enum's range.
    return index < keyNames.size() ? keyNames[index] : std::string_view("?");
}

std::string_view buttonName(MouseButton button) {
    static constexpr std::array<std::string_view, 4> names{"UnmappedButton", "LeftButton",
                                                           "MiddleButton", "RightButton"};
    auto index = static_cast<size_t>(button);
    return index < names.size() ? names[index] : std::string_view("?");
}

}  // namespace orvelt
