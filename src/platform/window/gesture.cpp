/*
 * Turns the mouse events of a wrapped source into gesture events without holding any back: every
 * event read from the source is queued in out_ unchanged, and a mouse event then updates the press
 * state and queues the gesture events it causes after itself. Both read methods return only from
 * that queue and pull from the source until it holds something. A long press has no event of its
 * own, so while a press is pending the source is read with a deadline of the press time plus
 * LongPress, and a timeout yields IsLongPress stamped at that time.
 */
#include "platform/window/gesture.h"

#include <algorithm>
#include <cmath>

namespace platform::window {

GestureFilter::GestureFilter(EventSource& src, GestureOptions opts) : src_(src), opts_(opts) {}

bool GestureFilter::longPressDue() const {
  return pressed_ && !drag_ && !longPress_;
}

Event GestureFilter::pop() {
  Event e = std::move(out_.front());
  out_.pop_front();
  return e;
}

Event GestureFilter::NextEvent() {
  while (out_.empty()) {
    if (longPressDue()) {
      const auto due = pressTime_ + opts_.LongPress;
      // Nothing arrived before the hold time ran out, so the press becomes a long press.
      if (auto e = src_.NextEventUntil(due)) {
        take(*e);
      } else {
        longPress_ = true;
        emit(GestureType::IsLongPress, due);
      }
    } else {
      take(src_.NextEvent());
    }
  }
  return pop();
}

std::optional<Event> GestureFilter::NextEventUntil(Clock::time_point deadline) {
  while (out_.empty()) {
    if (longPressDue()) {
      const auto due = pressTime_ + opts_.LongPress;
      // Waits for the earlier of the long-press time and the caller's deadline; if the caller's
      // deadline comes first, nullopt is returned and the press stays pending.
      if (auto e = src_.NextEventUntil(std::min(due, deadline))) {
        take(*e);
      } else if (due <= deadline) {
        longPress_ = true;
        emit(GestureType::IsLongPress, due);
      } else {
        return std::nullopt;
      }
    } else if (auto e = src_.NextEventUntil(deadline)) {
      take(*e);
    } else {
      return std::nullopt;
    }
  }
  return pop();
}

void GestureFilter::take(const Event& e) {
  out_.push_back(e);
  if (const auto* m = std::get_if<MouseEvent>(&e)) mouse(*m);
}

void GestureFilter::emit(GestureType t, Clock::time_point at) {
  out_.push_back(
      GestureEvent{t, drag_, longPress_, doublePress_, initX_, initY_, curX_, curY_, at});
}

void GestureFilter::mouse(const MouseEvent& m) {
  // An event with no time is stamped on arrival.
  const Clock::time_point at = m.Time == Clock::time_point{} ? Clock::now() : m.Time;
  if (m.Button > 0 && m.Dir == Direction::Press) {
    if (pressed_) return;  // a second button during a gesture is not one of its own
    pressed_ = true;
    button_ = m.Button;
    drag_ = longPress_ = false;
    doublePress_ = tapped_ && at - lastTap_ <= opts_.DoublePress;
    // A double press uses up the tap before it.
    tapped_ = false;
    initX_ = curX_ = m.X;
    initY_ = curY_ = m.Y;
    pressTime_ = at;
    emit(GestureType::Start, at);
    if (doublePress_) emit(GestureType::IsDoublePress, at);
    return;
  }
  if (!pressed_) return;
  // A move while pressed; with DragThreshold 10, a move of (6, 8) from the press point measures 10
  // and makes a drag.
  if (m.Dir == Direction::None && m.Button >= ButtonNone) {
    curX_ = m.X;
    curY_ = m.Y;
    if (!drag_ && std::hypot(curX_ - initX_, curY_ - initY_) >= opts_.DragThreshold) {
      drag_ = true;
      emit(GestureType::IsDrag, at);
    }
    if (drag_) emit(GestureType::Drag, at);
    return;
  }
  // Releases of other buttons do not end the gesture.
  if (m.Dir == Direction::Release && m.Button == button_) {
    curX_ = m.X;
    curY_ = m.Y;
    pressed_ = false;
    if (!drag_ && !longPress_) {
      emit(GestureType::Tap, at);
      // The second press of a double press does not start another.
      tapped_ = !doublePress_;
      lastTap_ = at;
    }
    emit(GestureType::End, at);
  }
}

}  // namespace platform::window
