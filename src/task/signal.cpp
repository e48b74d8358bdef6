#include "task/signal.h"

#include <vector>

#include "task/select.h"

namespace task {

std::size_t ClearSignal::Broadcast() {
  std::vector<detail::Waiter*> wake;
  {
    std::lock_guard lock(mu_);
    ++epoch_;
    while (auto e = detail::ClaimFront(waiters_)) wake.push_back(e->w);
  }
  for (auto* w : wake) w->Finish();
  return wake.size();
}

void ClearSignal::Wait() { Select().Clear(*this).Wait(); }

bool ClearSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  return Select().Clear(*this).Deadline(deadline).Wait() == 0;
}

std::size_t ClearSignal::Waiting() {
  std::lock_guard lock(mu_);
  return waiters_.size();
}

std::uint64_t ClearSignal::Epoch() {
  std::lock_guard lock(mu_);
  return epoch_;
}

void WaitGroup::Add(int n) {
  std::lock_guard lock(mu_);
  count_ += n;
}

void WaitGroup::Done() {
  std::lock_guard lock(mu_);
  if (--count_ <= 0) cv_.notify_all();
}

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return count_ <= 0; });
}

}  // namespace task
