// The headless shell: windows and textures in memory, for tests. A window
// keeps the last published picture, counts its frames and takes the events a
// test sends it.
//
//   auto screen = headless::NewScreen();
//   headless::Main(*screen, entry);             // entry runs on a task
//   auto w = screen->LastWindow();              // from the test
//   w->Send(KeyEvent{26, Direction::Press});
//   w->WaitPublished(1, deadline);
//   auto frame = *w->LastFrame();
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window/queue.h"
#include "platform/window/window.h"

namespace platform::window::headless {

class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(WindowOptions opts);

  void Publish(const Texture& src, Rect dst) override;
  void Clear() override;
  // Takes the new size at once and sends its SizeEvent.
  void Resize(Size s) override;
  vorn::Result<Frame> LastFrame() override;
  Event NextEvent() override { return events_.NextEvent(); }
  std::optional<Event> NextEventUntil(Clock::time_point deadline) override {
    return events_.NextEventUntil(deadline);
  }

  // Delivers e as if the system had sent it.
  void Send(Event e) { events_.Push(std::move(e)); }
  const WindowOptions& Options() const { return opts_; }
  Size CurrentSize() const;
  // Frames published so far (Clear counts too).
  std::int64_t Published() const;
  // Waits until at least n frames have been published or the deadline
  // passes; returns the count.
  std::int64_t WaitPublished(std::int64_t n, Clock::time_point deadline);

 private:
  void show(Frame f);

  const WindowOptions opts_;
  EventQueue events_;
  mutable std::mutex mu_;
  std::condition_variable published_;
  Size size_;
  Frame last_;
  Frame spare_;  // the frame shown before last_, reused by the next Publish
  std::int64_t count_ = 0;
};

class HeadlessScreen : public Screen {
 public:
  vorn::Result<std::shared_ptr<Window>> NewWindow(const WindowOptions& opts) override;
  vorn::Result<std::shared_ptr<Texture>> NewTexture(Size s) override;

  // The window made last, null before the first; waits up to the deadline
  // for one to be made.
  std::shared_ptr<HeadlessWindow> WaitWindow(Clock::time_point deadline);
  // Makes the next NewWindow fail (tests of start-up failures).
  void FailNextWindow();

 private:
  std::mutex mu_;
  std::condition_variable made_;
  std::shared_ptr<HeadlessWindow> last_;
  bool failNext_ = false;
};

std::shared_ptr<HeadlessScreen> NewScreen();

// Runs entry(screen) on a task of its own and returns once it has returned.
void Main(HeadlessScreen& screen, const Entry& entry);

// Scales src over dst of f (nearest pixel), clipped to f; RGB as shown over
// black, alpha opaque.
void ScaleInto(Frame& f, const Pixels& src, Rect dst);

}  // namespace platform::window::headless
