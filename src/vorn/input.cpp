/*
 * Turns window events into key state, bus events and entity events. inputLoop reads events one at
 * a time and hands each to handleEvent, which dispatches on the variant's alternative. When
 * gestures are configured, the events are read through a GestureFilter wrapped around the window.
 * Key and mouse presses update the key state before their events go out, and events are dropped
 * while no bus is stored in eb.
 */
#include "vorn/input.h"

#include <optional>
#include <thread>
#include <variant>

#include "platform/window/gesture.h"
#include "vorn/config.h"
#include "vorn/dlog/dlog.h"
#include "vorn/mouse/mouse.h"
#include "vorn/physics/vector.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {

namespace pw = platform::window;

namespace {

void trigger(const std::string& name, std::any payload = {}) {
  // eb is loaded once per trigger, so a bus swapped in between events takes effect at the next
  // one.
  if (auto bus = eb.load()) bus->Trigger(name, std::move(payload));
}

void key(const pw::KeyEvent& k) {
  // The bound name, not the raw key name, is what the key state and the events carry.
  const std::string name = GetKeyBind(KeyName(k.Code));
  if (k.Dir == pw::Direction::Press) {
    setDown(name);
    trigger("KeyDown", name);
    trigger("KeyDown" + name);
  } else if (k.Dir == pw::Direction::Release) {
    setUp(name);
    trigger("KeyUp", name);
    trigger("KeyUp" + name);
  }
}

void mouseEvent(const pw::MouseEvent& m) {
  mouse::Event ev;
  ev.Button = MouseButtonName(m.Button);
  if (m.Dir == pw::Direction::Press) {
    setDown(ev.Button);
    ev.EventName = "MousePress";
  } else if (m.Dir == pw::Direction::Release) {
    setUp(ev.Button);
    ev.EventName = "MouseRelease";
  } else if (m.Button == pw::ButtonWheelDown) {
    ev.EventName = "MouseScrollDown";
  } else if (m.Button == pw::ButtonWheelUp) {
    ev.EventName = "MouseScrollUp";
  } else {
    ev.EventName = "MouseDrag";
  }
  // Positions in the bars outside the picture map below 0 or beyond the
  // screen; nothing is clamped.
  const alg::intgeom::Rect r = windowRect.Load();
  // For example, with windowRect from (240,0) to (1680,1080) and ScreenWidth 640, a pointer at x
  // 960 maps to (960-240)/1440*640 = 320.
  ev.X = (m.X - static_cast<float>(r.Min.X)) / static_cast<float>(r.Max.X - r.Min.X) *
         static_cast<float>(ScreenWidth);
  ev.Y = (m.Y - static_cast<float>(r.Min.Y)) / static_cast<float>(r.Max.Y - r.Min.Y) *
         static_cast<float>(ScreenHeight);
  // The last event is stored before the bus and the entities under the pointer are told.
  mouse::SetLastMouseEvent(ev);
  trigger(ev.EventName, ev);
  mouse::Propagate(ev.EventName + "On", ev);
}

void gesture(const pw::GestureEvent& g) {
  const std::string name = std::string("Gesture") + pw::GestureTypeName(g.Type);
  dlog::Verb{name};
  trigger(name, mouse::GestureEvent{g.Drag, g.LongPress, g.DoublePress,
                                    physics::NewVector(g.InitialX, g.InitialY),
                                    physics::NewVector(g.CurrentX, g.CurrentY), g.Time});
}

}  // namespace

bool handleEvent(const pw::Event& e) {
  if (const auto* l = std::get_if<pw::LifecycleEvent>(&e)) {
    // Lifecycle changes to any stage other than Dead are ignored.
    if (l->To != pw::Stage::Dead) return false;
    quitCh.Send(true);
    return true;
  }
  if (const auto* s = std::get_if<pw::SizeEvent>(&e)) {
    windowResized(s->WidthPx, s->HeightPx);
  } else if (const auto* k = std::get_if<pw::KeyEvent>(&e)) {
    key(*k);
  } else if (const auto* m = std::get_if<pw::MouseEvent>(&e)) {
    mouseEvent(*m);
  } else if (const auto* g = std::get_if<pw::GestureEvent>(&e)) {
    gesture(*g);
  } else if (const auto* err = std::get_if<pw::ErrorEvent>(&e)) {
    dlog::Error(err->Text);
  }
  return false;
}

void inputLoop() {
  auto win = windowControl.load();
  if (!win) return;
  pw::EventSource* src = win.get();
  // The filter lives in this frame, so src stays valid for the whole loop.
  std::optional<pw::GestureFilter> gestures;
  if (conf.GestureSupport) src = &gestures.emplace(*win);
  for (std::int64_t handled = 1;; ++handled) {
    if (handleEvent(src->NextEvent())) return;
    // Long bursts of events let other tasks in now and then.
    if (handled % 1001 == 0) std::this_thread::yield();
  }
}

}  // namespace vorn
