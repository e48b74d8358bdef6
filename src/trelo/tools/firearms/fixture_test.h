// What the package's tests share: a fresh scene (bus, entities, world tree,
// draw stack), the game's archive behind the file hooks so that the real
// images and sounds load, a seeded generator, a recorder of events, a test
// firing channel that records what it takes, and a tracer clock that moves
// only when a test moves it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/spawn.h"
#include "testing/audio.h"
#include "testing/bus.h"
#include "testing/clock.h"
#include "testing/poll.h"
#include "testing/world.h"
#include "trelo/class/soundfonts.h"
#include "trelo/packaged/packaged.h"
#include "trelo/tools/firearms/firearm.h"
#include "vorn/alg/random.h"
#include "vorn/audio/audio.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/drawstack.h"

namespace trelo::tools::firearms::testing {

// Events as handlers received them.
struct Received {
  vorn::event::CID id;
  std::string name;
  std::any payload;
};

// Handlers capture the record itself, so that a trigger of an earlier test
// that runs late writes into that test's record, not this one's.
class Recorder {
 public:
  // Binds a recording handler of name for id (0: global).
  void Listen(vorn::event::CID id, const std::string& name) {
    auto h = [st = st_, name](vorn::event::CID got, const std::any& p) -> std::int64_t {
      std::lock_guard l(st->mu);
      st->got.push_back({got, name, p});
      return 0;
    };
    if (id == 0) {
      vorn::event::GlobalBind(h, name);
    } else {
      id.Bind(h, name);
    }
  }
  std::vector<Received> Of(vorn::event::CID id, const std::string& name) const {
    std::lock_guard l(st_->mu);
    std::vector<Received> out;
    for (const auto& r : st_->got) {
      if (r.id == id && r.name == name) out.push_back(r);
    }
    return out;
  }
  // Waits until id has received name at least n times.
  bool WaitFor(vorn::event::CID id, const std::string& name, std::size_t n = 1) const {
    return testing_support::Eventually([&] { return Of(id, name).size() >= n; });
  }

 private:
  struct state {
    std::mutex mu;
    std::vector<Received> got;
  };
  std::shared_ptr<state> st_ = std::make_shared<state>();
};

// A firing channel whose taker records every request at once.
class TestChannel {
 public:
  TestChannel() : ch_(std::make_shared<vorn::audio::SoundChannel>()) {
    task::Spawn([ch = ch_, st = state_] {
      while (auto s = ch->Recv()) {
        std::lock_guard l(st->mu);
        st->got.push_back(*s);
      }
      std::lock_guard l(st->mu);
      st->ended = true;
    });
  }
  ~TestChannel() { Close(); }
  const std::shared_ptr<vorn::audio::SoundChannel>& Chan() const { return ch_; }
  void Close() { ch_->Close(); }
  std::vector<std::shared_ptr<const vorn::audio::ChannelSignal>> Got() const {
    std::lock_guard l(state_->mu);
    return state_->got;
  }

 private:
  struct state {
    std::mutex mu;
    std::vector<std::shared_ptr<const vorn::audio::ChannelSignal>> got;
    bool ended = false;
  };
  std::shared_ptr<vorn::audio::SoundChannel> ch_;
  std::shared_ptr<state> state_ = std::make_shared<state>();
};

// Tracer removals waiting on the fake clock.
struct pendingUndraw {
  std::shared_ptr<vorn::render::Renderable> r;
  std::chrono::steady_clock::time_point at;
};
inline std::mutex undrawMu;
inline std::vector<pendingUndraw> undraws;

inline void fakeUndrawAfter(std::shared_ptr<vorn::render::Renderable> r,
                            std::chrono::nanoseconds d) {
  std::lock_guard l(undrawMu);
  undraws.push_back({std::move(r), testing_support::FakeNow() + d});
}

// Moves the fake clock on and undraws every tracer whose time has come.
inline void advanceTracerClock(std::chrono::nanoseconds d) {
  testing_support::AdvanceFakeTime(d);
  std::lock_guard l(undrawMu);
  std::erase_if(undraws, [](const pendingUndraw& p) {
    if (p.at > testing_support::FakeNow()) return false;
    p.r->UnDraw();
    return true;
  });
}

// The tracers drawn since the last reset, oldest first.
inline std::vector<std::shared_ptr<vorn::render::Renderable>> tracers() {
  std::lock_guard l(undrawMu);
  std::vector<std::shared_ptr<vorn::render::Renderable>> out;
  for (const auto& p : undraws) out.push_back(p.r);
  return out;
}

// Loads the firing channel's sounds from the archive and installs sound fonts
// with a "game" font, on the offline device.
inline void loadFiringSounds() {
  testing_support::OfflineDevice();
  for (const auto& s : firingSounds) {
    ASSERT_TRUE(vorn::audio::Load("assets/audio", s).has_value()) << s;
  }
  auto fonts = vorn::audio::NewSoundFontManager();
  fonts->NewFont("game", vorn::audio::DefFont);
  class_::SetSoundFonts(fonts);
}

class FirearmTest : public testing_support::WorldFixture {
 protected:
  static void SetUpTestSuite() {
    WorldFixture::SetUpTestSuite();
    vorn::fileutil::BindataFn = packaged::Asset;
    vorn::fileutil::BindataDir = packaged::AssetDir;
    SetTracerUndraw(fakeUndrawAfter);
  }
  void SetUp() override {
    WorldFixture::SetUp();
    vorn::alg::Seed(7);
    {
      std::lock_guard l(undrawMu);
      undraws.clear();
    }
    FiringCh.store(channel_.Chan());
  }
  void TearDown() override {
    FiringCh.store(nullptr);
    WorldFixture::TearDown();
  }

  // n plain entities with ids 1..n.
  static void entities(int n) {
    for (int i = 0; i < n; ++i) testing_support::NewPlainEntity();
  }

  TestChannel channel_;
  Recorder rec_;
};

}  // namespace trelo::tools::firearms::testing
