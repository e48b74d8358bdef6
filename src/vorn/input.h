// The input loop and the key state.
//
// The input loop turns the window's events into bus events: "KeyDown" and
// "KeyUp" (payload: the key name, std::string) each followed by the same
// name with the key appended and no payload ("KeyDownW"); "MousePress",
// "MouseRelease", "MouseScrollUp", "MouseScrollDown" and "MouseDrag" (payload:
// mouse::Event in logical pixels), each also sent with "On" appended to the
// entities under the pointer; "Gesture" + kind (payload: mouse::GestureEvent)
// when gestures are configured. Size events recompute windowRect; the end of
// the window's life sends the quit signal and ends the loop.
//
// Game code polls the key state every frame:
//
//   if (vorn::IsDown("LeftShift")) ...
//   if (auto [held, d] = vorn::IsHeld("I"); held && d > 750ms) ...
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/window/window.h"

namespace vorn {

// The name of a key's usage code: "A", "1", "ReturnEnter", "LeftShift",
// "Compose" ...; "Unknown" for 0 and "(n)" for a code without a name.
std::string KeyName(std::uint32_t code);
// "LeftMouse", "MiddleMouse", "RightMouse", "ScrollUpMouse",
// "ScrollDownMouse"; empty for any other button.
std::string MouseButtonName(std::int64_t button);

// Started by the lifecycle function; ends after the window's life has ended.
void inputLoop();
// Handles one window event as the input loop does; true when it was the end
// of the window's life (the quit signal has been sent).
bool handleEvent(const platform::window::Event& e);

// The name a key stands for: its entry in the key bindings, or itself.
std::string GetKeyBind(const std::string& key);

void setDown(const std::string& key);
void setUp(const std::string& key);
// Whether the key or mouse button is down.
bool IsDown(const std::string& key);
// Whether it is down and, when it is, for how long (0 while the key-hold
// timer does not run).
std::pair<bool, std::chrono::nanoseconds> IsHeld(const std::string& key);
// Starts the key-hold timer: from then on IsHeld reports held times. Each
// key's time is taken from its press, so no task runs to keep them.
void keyHoldLoop();

}  // namespace vorn
