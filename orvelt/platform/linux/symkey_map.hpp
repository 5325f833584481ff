#pragma once
// The engine's physical keys and mouse buttons, and the tables that find them from X
// keycodes and button numbers. A key is chosen by keycode alone, so the same key gives the
// same `Key` whatever keyboard layout is active; the names follow a US keyboard.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvelt {

// ROW(member, keycode) in the order of the members' values; value 0, UnmappedKey, has no
// keycode and is not listed.
#define ORVELT_KEY_TABLE(ROW)                                                           \
    ROW(Escape, 9) ROW(F1, 67) ROW(F2, 68) ROW(F3, 69) ROW(F4, 70) ROW(F5, 71)          \
    ROW(F6, 72) ROW(F7, 73) ROW(F8, 74) ROW(F9, 75) ROW(F10, 76) ROW(F11, 95)           \
    ROW(F12, 96) ROW(Backtick, 49) ROW(NumberRow1, 10) ROW(NumberRow2, 11)              \
    ROW(NumberRow3, 12) ROW(NumberRow4, 13) ROW(NumberRow5, 14) ROW(NumberRow6, 15)     \
    ROW(NumberRow7, 16) ROW(NumberRow8, 17) ROW(NumberRow9, 18) ROW(NumberRow0, 19)     \
    ROW(Minus, 20) ROW(Equals, 21) ROW(A, 38) ROW(B, 56) ROW(C, 54) ROW(D, 40)          \
    ROW(E, 26) ROW(F, 41) ROW(G, 42) ROW(H, 43) ROW(I, 31) ROW(J, 44) ROW(K, 45)        \
    ROW(L, 46) ROW(M, 58) ROW(N, 57) ROW(O, 32) ROW(P, 33) ROW(Q, 24) ROW(R, 27)        \
    ROW(S, 39) ROW(T, 28) ROW(U, 30) ROW(V, 55) ROW(W, 25) ROW(X, 53) ROW(Y, 29)        \
    ROW(Z, 52) ROW(Tab, 23) ROW(CapsLock, 66) ROW(LeftShift, 50) ROW(RightShift, 62)    \
    ROW(LeftCtrl, 37) ROW(RightCtrl, 105) ROW(LeftSuper, 133) ROW(RightSuper, 134)      \
    ROW(LeftAlt, 64) ROW(RightAlt, 108) ROW(Space, 65) ROW(Enter, 36)                   \
    ROW(Backspace, 22) ROW(LeftBracket, 34) ROW(RightBracket, 35) ROW(Semicolon, 47)    \
    ROW(Apostrophe, 48) ROW(Backslash, 51) ROW(Comma, 59) ROW(Period, 60)               \
    ROW(Slash, 61) ROW(Up, 111) ROW(Down, 116) ROW(Left, 113) ROW(Right, 114)           \
    ROW(PageUp, 112) ROW(PageDown, 117) ROW(Home, 110) ROW(End, 115)                    \
    ROW(Insert, 118) ROW(Delete, 119) ROW(PrintScreen, 107) ROW(ScrollLock, 78)         \
    ROW(Pause, 127)

#define ORVELT_KEY_MEMBER(name, keycode) name,
enum class Key : int32_t { UnmappedKey, ORVELT_KEY_TABLE(ORVELT_KEY_MEMBER) };
#undef ORVELT_KEY_MEMBER

inline constexpr int keyCount = static_cast<int>(Key::Pause) + 1;

enum class MouseButton : int32_t { UnmappedButton, LeftButton, MiddleButton, RightButton };

struct KeycodeEntry {
    uint32_t keycode;
    Key key;
};
struct ButtonEntry {
    uint32_t button;
    MouseButton mouseButton;
};

#define ORVELT_KEY_ENTRY(name, keycode) KeycodeEntry{keycode, Key::name},
inline constexpr std::array KeyTypeMap{ORVELT_KEY_TABLE(ORVELT_KEY_ENTRY)};
#undef ORVELT_KEY_ENTRY

inline constexpr std::array MouseButtonTypeMap{ButtonEntry{1, MouseButton::LeftButton},
                                               ButtonEntry{2, MouseButton::MiddleButton},
                                               ButtonEntry{3, MouseButton::RightButton}};

// The key of an X keycode; UnmappedKey for a keycode that is not in KeyTypeMap.
Key keyForKeycode(uint32_t keycode);
// The button of an X button number; UnmappedButton for one not in MouseButtonTypeMap.
MouseButton buttonForNumber(uint32_t button);

std::string_view keyName(Key key);
std::string_view buttonName(MouseButton button);
inline std::string toString(Key key) { return std::string(keyName(key)); }
inline std::string toString(MouseButton button) { return std::string(buttonName(button)); }

}  // namespace orvelt
