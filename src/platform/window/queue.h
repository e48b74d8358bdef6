// An unbounded queue of window events: the shell's side never waits, the
// reader waits until an event is there.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/window/window.h"

namespace platform::window {

class EventQueue : public EventSource {
 public:
  void Push(Event e) {
    {
      std::lock_guard lock(mu_);
      q_.push_back(std::move(e));
    }
    cv_.notify_one();
  }

  Event NextEvent() override {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !q_.empty(); });
    return pop();
  }

  std::optional<Event> NextEventUntil(Clock::time_point deadline) override {
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, deadline, [&] { return !q_.empty(); })) return std::nullopt;
    return pop();
  }

 private:
  Event pop() {
    Event e = std::move(q_.front());
    q_.pop_front();
    return e;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Event> q_;
};

}  // namespace platform::window
