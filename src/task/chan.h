// Chan<T>: a channel between tasks.
//
// Capacity 0 is a rendezvous: a sender waits until a receiver takes its value.
// A buffered channel accepts up to its capacity without waiting. Waiting
// senders and receivers are served first come, first served. After Close,
// sends fail at once and receives drain the buffer, then report "closed"
// (std::nullopt). Channels are shared between tasks through std::shared_ptr.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "task/waiter.h"

namespace task {

class Select;

template <class T>
class Chan {
 public:
  explicit Chan(std::size_t capacity = 0) : cap_(capacity) {}
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;

  // Blocks until the value is taken (or buffered). False when closed.
  bool Send(T v) {
    std::unique_lock lock(mu_);
    bool ok = false;
    detail::Waiter* wake = nullptr;
    if (trySendLocked(v, ok, wake)) {
      lock.unlock();
      if (wake) wake->Finish();
      return ok;
    }
    detail::Waiter w;
    sendq_.push_back({&w, 0, &v, &ok});
    lock.unlock();
    w.AwaitDone();
    return ok;
  }

  // Blocks until a value arrives; std::nullopt once closed and drained.
  std::optional<T> Recv() {
    std::unique_lock lock(mu_);
    std::optional<T> out;
    detail::Waiter* wake = nullptr;
    if (tryRecvLocked(out, wake)) {
      lock.unlock();
      if (wake) wake->Finish();
      return out;
    }
    detail::Waiter w;
    recvq_.push_back({&w, 0, &out});
    lock.unlock();
    w.AwaitDone();
    return out;
  }

  // Sends only if that needs no waiting. False when it would wait or is closed.
  bool TrySend(T v) {
    std::unique_lock lock(mu_);
    bool ok = false;
    detail::Waiter* wake = nullptr;
    const bool done = trySendLocked(v, ok, wake);
    lock.unlock();
    if (wake) wake->Finish();
    return done && ok;
  }

  // Receives only if a value is ready.
  std::optional<T> TryRecv() {
    std::unique_lock lock(mu_);
    std::optional<T> out;
    detail::Waiter* wake = nullptr;
    tryRecvLocked(out, wake);
    lock.unlock();
    if (wake) wake->Finish();
    return out;
  }

  // Closes the channel; waiting senders fail, waiting receivers get nullopt.
  // Closing twice is harmless.
  void Close() {
    std::vector<detail::Waiter*> wake;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      while (auto r = detail::ClaimFront(recvq_)) {
        r->slot->reset();
        wake.push_back(r->w);
      }
      while (auto s = detail::ClaimFront(sendq_)) {
        *s->ok = false;
        wake.push_back(s->w);
      }
    }
    for (auto* w : wake) w->Finish();
  }

  bool Closed() {
    std::lock_guard lock(mu_);
    return closed_;
  }

  // Tasks parked in Send / Recv (or in a Select on this channel).
  std::size_t WaitingSenders() {
    std::lock_guard lock(mu_);
    return sendq_.size();
  }
  std::size_t WaitingReceivers() {
    std::lock_guard lock(mu_);
    return recvq_.size();
  }

  std::size_t Len() {
    std::lock_guard lock(mu_);
    return buf_.size();
  }

 private:
  friend class Select;
  struct SendEntry {
    detail::Waiter* w;
    int idx;
    T* val;
    bool* ok;
  };
  struct RecvEntry {
    detail::Waiter* w;
    int idx;
    std::optional<T>* slot;
  };

  // Both return whether the operation completed without waiting. A parked
  // counterpart that they complete is left in `wake`, to be finished once the
  // channel's lock is released.
  bool trySendLocked(T& v, bool& ok, detail::Waiter*& wake) {
    if (closed_) {
      ok = false;
      return true;
    }
    if (auto r = detail::ClaimFront(recvq_)) {
      r->slot->emplace(std::move(v));
      wake = r->w;
      ok = true;
      return true;
    }
    if (buf_.size() < cap_) {
      buf_.push_back(std::move(v));
      ok = true;
      return true;
    }
    return false;
  }

  bool tryRecvLocked(std::optional<T>& out, detail::Waiter*& wake) {
    if (!buf_.empty()) {
      out.emplace(std::move(buf_.front()));
      buf_.pop_front();
      if (auto s = detail::ClaimFront(sendq_)) {
        buf_.push_back(std::move(*s->val));
        *s->ok = true;
        wake = s->w;
      }
      return true;
    }
    if (auto s = detail::ClaimFront(sendq_)) {
      out.emplace(std::move(*s->val));
      *s->ok = true;
      wake = s->w;
      return true;
    }
    if (closed_) {
      out.reset();
      return true;
    }
    return false;
  }

  std::mutex mu_;
  const std::size_t cap_;
  std::deque<T> buf_;
  std::deque<SendEntry> sendq_;
  std::deque<RecvEntry> recvq_;
  bool closed_ = false;
};

}  // namespace task
