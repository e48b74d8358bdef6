// Records the payloads of global events, by name, as their handlers received
// them, for tests that check what a piece of the game announced.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/poll.h"
#include "vorn/event/bus.h"

namespace testing_support {

class GlobalRecorder {
 public:
  // Binds a recording handler to the global event name and waits until the
  // bus's worker applied the binding, so that an event triggered right after
  // is recorded.
  void Listen(const std::string& name) {
    vorn::event::GlobalBind(
        [st = st_, name](vorn::event::CID, const std::any& p) -> std::int64_t {
          std::lock_guard l(st->mu);
          st->got.push_back({name, p});
          return 0;
        },
        name);
    vorn::event::Settle();
  }
  // The payloads recorded for name, in the order the handlers ran.
  std::vector<std::any> Of(const std::string& name) const {
    std::lock_guard l(st_->mu);
    std::vector<std::any> out;
    for (const auto& [n, p] : st_->got) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
  // True once at least n payloads of name arrived (false after the poll's limit).
  bool WaitFor(const std::string& name, std::size_t n = 1) const {
    return Eventually([&] { return Of(name).size() >= n; });
  }

 private:
  struct state {
    std::mutex mu;
    std::vector<std::pair<std::string, std::any>> got;
  };
  std::shared_ptr<state> st_ = std::make_shared<state>();
};

}  // namespace testing_support
