// Select: wait for the first of several cases — channel receives and sends,
// a clear signal, a deadline — or take a default case when none is ready.
//
//   task::Select sel;
//   sel.Recv(ch, [&](std::optional<int> v) { ... })
//      .Clear(clear, [&] { ... })
//      .Deadline(std::chrono::steady_clock::now() + 10ms);
//   int fired = sel.Wait();
//
// When several cases are ready at once, one is picked at random so no case
// starves. Wait returns the index of the case that fired (in the order the
// cases were added) and runs its callback first. A Select is used once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "task/chan.h"
#include "task/signal.h"
#include "task/waiter.h"

namespace task {

class Select {
 public:
  using Clock = std::chrono::steady_clock;

  template <class T>
  Select& Recv(Chan<T>& ch, std::function<void(std::optional<T>)> fn = {}) {
    cases_.push_back(std::make_unique<RecvCase<T>>(ch, std::move(fn)));
    return *this;
  }
  template <class T>
  Select& Send(Chan<T>& ch, T v, std::function<void(bool)> fn = {}) {
    cases_.push_back(std::make_unique<SendCase<T>>(ch, std::move(v), std::move(fn)));
    return *this;
  }
  Select& OnDone(Done& d, std::function<void()> fn = {}) {
    return Recv<std::monostate>(d.AsChan(), [f = std::move(fn)](auto) {
      if (f) f();
    });
  }
  Select& Clear(ClearSignal& s, std::function<void()> fn = {});
  // Fires for a broadcast that came after the signal's Epoch() was `since`:
  // at once when one came already, else at the next. A waiter that takes the
  // epoch when it is made cannot miss a broadcast that comes before it parks.
  Select& ClearSince(ClearSignal& s, std::uint64_t since, std::function<void()> fn = {});
  Select& Deadline(Clock::time_point t, std::function<void()> fn = {});
  Select& Timeout(Clock::duration d, std::function<void()> fn = {}) {
    return Deadline(Clock::now() + d, std::move(fn));
  }
  Select& Default(std::function<void()> fn = {});

  // Blocks until one case fires; returns its index.
  int Wait();

 private:
  struct Case {
    virtual ~Case() = default;
    virtual std::mutex* Mutex() = 0;  // nullptr: not a queue case
    // Under Mutex(): ready without waiting? A parked counterpart it completes
    // goes to `wake`, finished after the locks are released.
    virtual bool TryNow(detail::Waiter*& wake) = 0;
    virtual void Enqueue(detail::Waiter*, int idx) = 0;  // under Mutex()
    virtual void Dequeue(detail::Waiter*) = 0;           // under Mutex()
    virtual void Complete() = 0;                         // after the locks are released
  };

  template <class T>
  struct RecvCase : Case {
    RecvCase(Chan<T>& c, std::function<void(std::optional<T>)> f) : ch(c), fn(std::move(f)) {}
    std::mutex* Mutex() override { return &ch.mu_; }
    bool TryNow(detail::Waiter*& wake) override { return ch.tryRecvLocked(out, wake); }
    void Enqueue(detail::Waiter* w, int idx) override { ch.recvq_.push_back({w, idx, &out}); }
    void Dequeue(detail::Waiter* w) override { detail::RemoveWaiter(ch.recvq_, w); }
    void Complete() override {
      if (fn) fn(std::move(out));
    }
    Chan<T>& ch;
    std::function<void(std::optional<T>)> fn;
    std::optional<T> out;
  };

  template <class T>
  struct SendCase : Case {
    SendCase(Chan<T>& c, T v, std::function<void(bool)> f)
        : ch(c), val(std::move(v)), fn(std::move(f)) {}
    std::mutex* Mutex() override { return &ch.mu_; }
    bool TryNow(detail::Waiter*& wake) override { return ch.trySendLocked(val, ok, wake); }
    void Enqueue(detail::Waiter* w, int idx) override { ch.sendq_.push_back({w, idx, &val, &ok}); }
    void Dequeue(detail::Waiter* w) override { detail::RemoveWaiter(ch.sendq_, w); }
    void Complete() override {
      if (fn) fn(ok);
    }
    Chan<T>& ch;
    T val;
    std::function<void(bool)> fn;
    bool ok = false;
  };

  struct ClearCase;
  struct PlainCase;

  std::vector<std::mutex*> sortedMutexes();

  std::vector<std::unique_ptr<Case>> cases_;
  std::optional<Clock::time_point> deadline_;
  int deadlineIdx_ = -1;
  int defaultIdx_ = -1;
};

}  // namespace task
