/*
 * Names keyboard usage codes and mouse buttons for the input code. The key table is filled at
 * compile time by a constexpr lambda that runs once, copying runs of names to their starting
 * codes; slots left empty mean the key has no name. KeyName looks a code up in the table, and
 * MouseButtonName maps the button constants to names.
 */
#include <array>
#include <string_view>

#include "vorn/input.h"

namespace vorn {

namespace {

// Names by usage code on the USB HID keyboard page; empty: no name.
constexpr auto keyNames = [] {
  // The 232 slots cover codes 0 to 231, the last one being RightGUI.
  std::array<std::string_view, 232> n{};
  n[0] = "Unknown";
  constexpr std::string_view letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                          "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                          "S", "T", "U", "V", "W", "X", "Y", "Z"};
  // Letters start at 4, so code 26 is 4 + 22, "W".
  for (std::size_t i = 0; i < 26; ++i) n[4 + i] = letters[i];
  constexpr std::string_view digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  // Digits fill codes 30 to 39, with "0" placed after "9" at 39.
  for (std::size_t i = 0; i < 10; ++i) n[30 + i] = digits[i];
  constexpr std::string_view row40[] = {
      "ReturnEnter",        "Escape",      "DeleteBackspace", "Tab",
      "Spacebar",           "HyphenMinus", "EqualSign",       "LeftSquareBracket",
      "RightSquareBracket", "Backslash"};
  for (std::size_t i = 0; i < 10; ++i) n[40 + i] = row40[i];
  // 50 is the non-US "#" key, without a name here.
  constexpr std::string_view row51[] = {"Semicolon", "Apostrophe", "GraveAccent", "Comma",
                                        "FullStop",  "Slash",      "CapsLock"};
  for (std::size_t i = 0; i < 7; ++i) n[51 + i] = row51[i];
  constexpr std::string_view fkeys[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                        "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                        "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  // Only F1 to F12 go here, at 58 to 69; F13 to F24 come from the same array further down, at 104
  // to 115.
  for (std::size_t i = 0; i < 12; ++i) n[58 + i] = fkeys[i];
  // 70 print screen and 71 scroll lock have no name.
  constexpr std::string_view row72[] = {"Pause",          "Insert",         "Home",
                                        "PageUp",         "DeleteForward",  "End",
                                        "PageDown",       "RightArrow",     "LeftArrow",
                                        "DownArrow",      "UpArrow",        "KeypadNumLock",
                                        "KeypadSlash",    "KeypadAsterisk", "KeypadHyphenMinus",
                                        "KeypadPlusSign", "KeypadEnter",    "Keypad1",
                                        "Keypad2",        "Keypad3",        "Keypad4",
                                        "Keypad5",        "Keypad6",        "Keypad7",
                                        "Keypad8",        "Keypad9",        "Keypad0",
                                        "KeypadFullStop"};
  for (std::size_t i = 0; i < 28; ++i) n[72 + i] = row72[i];
  n[101] = "Compose";  // the application (menu) key
  n[103] = "KeypadEqualSign";
  for (std::size_t i = 0; i < 12; ++i) n[104 + i] = fkeys[12 + i];
  n[117] = "Help";
  n[127] = "Mute";
  n[128] = "VolumeUp";
  n[129] = "VolumeDown";
  constexpr std::string_view mods[] = {"LeftControl",  "LeftShift",  "LeftAlt",  "LeftGUI",
                                       "RightControl", "RightShift", "RightAlt", "RightGUI"};
  // The modifiers fill codes 224 to 231.
  for (std::size_t i = 0; i < 8; ++i) n[224 + i] = mods[i];
  return n;
}();

}  // namespace

std::string KeyName(std::uint32_t code) {
  // The bounds check comes before the index. Gaps such as 50, 70 or 102 and codes from 232 up all
  // print as "(n)"; for example, 300 gives "(300)".
  if (code < keyNames.size() && !keyNames[code].empty()) return std::string(keyNames[code]);
  return "(" + std::to_string(code) + ")";
}

std::string MouseButtonName(std::int64_t button) {
  switch (button) {
    case platform::window::ButtonLeft:
      return "LeftMouse";
    case platform::window::ButtonMiddle:
      return "MiddleMouse";
    case platform::window::ButtonRight:
      return "RightMouse";
    case platform::window::ButtonWheelUp:
      return "ScrollUpMouse";
    case platform::window::ButtonWheelDown:
      return "ScrollDownMouse";
    default:
      // Any other button, ButtonNone included, gives the empty string, which the input code then
      // uses as a key-state name.
      return "";
  }
}

}  // namespace vorn
