// Signals between tasks: ClearSignal (a broadcast to the tasks waiting right
// now), Done (a one-shot signal that stays fired) and WaitGroup.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <variant>

#include "task/chan.h"
#include "task/waiter.h"

namespace task {

// A broadcast that reaches exactly the tasks waiting on it when Broadcast is
// called; tasks that start waiting later wait for the next broadcast.
class ClearSignal {
 public:
  // Wakes every current waiter. Returns how many were reached.
  std::size_t Broadcast();
  // Blocks until the next broadcast.
  void Wait();
  // Blocks until the next broadcast or the deadline; true if cleared.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Tasks waiting right now.
  std::size_t Waiting();
  // Number of broadcasts so far.
  std::uint64_t Epoch();

 private:
  friend class Select;
  struct Entry {
    detail::Waiter* w;
    int idx;
  };
  std::mutex mu_;
  std::deque<Entry> waiters_;
  std::uint64_t epoch_ = 0;
};

// A wake-all channel: Broadcast hands a wake to every task waiting on it at
// that moment (or, with Select::ClearSince, made before it) and never blocks.
// The same broadcast as ClearSignal, under the name its users know.
using WakeAll = ClearSignal;

// A one-shot signal: once fired it stays fired and every wait returns at once.
class Done {
 public:
  void Fire() { ch_.Close(); }
  bool Fired() { return ch_.Closed(); }
  void Wait() { ch_.Recv(); }
  Chan<std::monostate>& AsChan() { return ch_; }

 private:
  Chan<std::monostate> ch_;
};

// Counts outstanding work; Wait blocks until the count returns to zero. The
// count must not go below zero. Done may be the last thing that touches the
// group: the waiter may return and destroy it as soon as the count reaches
// zero.
class WaitGroup {
 public:
  void Add(int n = 1);
  void Done();
  void Wait();

 private:
  // The count in the low 31 bits; kParked while a waiter is parked.
  static constexpr std::uint32_t kParked = 0x8000'0000u;
  static constexpr std::uint32_t kCount = kParked - 1;
  std::atomic<std::uint32_t> word_{0};
};

}  // namespace task
