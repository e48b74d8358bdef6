// The gesture recogniser: an event source over another one that hands every
// event on unchanged and adds gesture events made from the mouse's button
// presses, moves and releases (wheel steps take no part).
//
// A press starts a gesture (Start; IsDoublePress too when it follows a tap
// within DoublePress). Moving DragThreshold pixels or more from the press
// makes it a drag (IsDrag once, then Drag for each move, the first included).
// Holding without dragging for LongPress makes it a long press
// (IsLongPress). The release of the pressing button ends it: Tap when it was
// neither a drag nor a long press, then End. Gesture events follow the mouse
// event that caused them.
//
// Used by one reader task; not for sharing.
#pragma once

#include <chrono>
#include <deque>

#include "platform/window/window.h"

namespace platform::window {

struct GestureOptions {
  float DragThreshold = 10;
  Clock::duration LongPress = std::chrono::milliseconds(500);
  Clock::duration DoublePress = std::chrono::milliseconds(300);
};

class GestureFilter : public EventSource {
 public:
  explicit GestureFilter(EventSource& src, GestureOptions opts = {});

  Event NextEvent() override;
  std::optional<Event> NextEventUntil(Clock::time_point deadline) override;

 private:
  bool longPressDue() const;
  void take(const Event& e);
  void mouse(const MouseEvent& m);
  void emit(GestureType t, Clock::time_point at);
  Event pop();

  EventSource& src_;
  const GestureOptions opts_;
  std::deque<Event> out_;

  bool pressed_ = false;
  std::int64_t button_ = ButtonNone;
  bool drag_ = false, longPress_ = false, doublePress_ = false;
  float initX_ = 0, initY_ = 0, curX_ = 0, curY_ = 0;
  Clock::time_point pressTime_;
  bool tapped_ = false;
  Clock::time_point lastTap_;
};

}  // namespace platform::window
