// The debug console: commands read from standard input, one a line, answers
// printed to standard output.
//
//   fade NAME [ALPHA]         fades a renderable registered for debugging
//   skip scene                ends the running scene
//   mouse details             prints what lies under the pointer on each release
//   print ID                  prints the entity registered under ID
//   viewport lock             stops the free view
//   viewport unlock [SPEED]   moves the view with the arrow keys
//   c NAME ... / cheat NAME   runs the game's command NAME with the words from NAME on
//
// The game fills `commands` before Init; the console only reads it.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/event/cid.h"

namespace vorn {

using Command = std::function<void(const std::vector<std::string>& words)>;

// The game's console commands by name.
extern std::unordered_map<std::string, Command>& commands;

// True while the view is locked (the viewport mover is not bound).
extern std::atomic<bool> viewportLocked;

// Longest line, line feed included; a longer line ends the reading.
inline constexpr std::size_t maxConsoleLine = 65536;

// The reader task: reads lines from in until it ends or fails (or a line is
// too long), then only takes reset signals. Each reset signal locks the view.
[[noreturn]] void debugConsole(std::FILE* in);

// Handles one console line (split into words at white space).
void handleConsoleLine(const std::string& line);

// words[index] as a decimal integer with an optional sign, or def.
std::int64_t parseTokenAsInt(const std::vector<std::string>& words, std::size_t index,
                             std::int64_t def);

// "MouseRelease" handler of "mouse details": prints the world position under
// the pointer and the first entity found there.
std::int64_t mouseDetails(event::CID id, const std::any& payload);

// An "EnterFrame" handler that moves ViewPos by speed pixels per frame while
// arrow keys are down; it unbinds itself once the view is locked.
event::Bindable moveViewportBinding(std::int64_t speed);

}  // namespace vorn
