// The fixture of the HUD's tests: a fresh bus and entity list, an empty mouse
// tree, a draw stack whose level 3 is the screen-fixed heap, the game's
// pictures from the archive, manual timers, and a player whose state the
// test sets.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "task/first.h"
#include "testing/bus.h"
#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/hud/hud.h"
#include "trelo/packaged/test_support.h"
#include "trelo/tools/tool.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/mouse/mouse.h"
#include "vorn/physics/vector.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"
#include "vorn/timing/timing.h"

namespace trelo::hud {

namespace render = vorn::render;

// A player of the test's making.
class FakePlayer : public Player {
 public:
  FakePlayer() {
    for (auto& a : ammo) a = std::make_shared<std::atomic<std::int64_t>>(0);
  }

  std::int64_t HudHealth() const override { return health.load(); }
  std::int64_t HudBattery(std::size_t slot) const override { return battery.at(slot).load(); }
  std::shared_ptr<render::Renderable> GetFirearmIcon() const override {
    return render::NewColorBox(32, 32, render::Color::RGBA(0, 0, 200, 255));
  }
  std::shared_ptr<render::Renderable> GetGrenadeIcon() const override {
    return render::NewColorBox(32, 32, render::Color::RGBA(200, 0, 200, 255));
  }
  std::shared_ptr<render::Renderable> GetKeycardRenderable() const override {
    return render::NewColorBox(64, 64, render::Color::RGBA(0, 200, 200, 255));
  }
  vorn::collision::Label HudAmmoType() const override { return ammoType.load(); }
  std::int64_t HudAmmoPerShot() const override { return 5; }
  tools::ammo::Counter HudAmmo(std::size_t i) const override { return ammo.at(i); }
  vorn::collision::Label HudGrenadeType() const override { return class_::EMPLabel; }
  tools::ammo::Counter HudGrenadeAmmo() const override { return nades; }
  vorn::physics::Vector HudPosition() const override { return pos; }

  std::atomic<std::int64_t> health{100};
  std::array<std::atomic<std::int64_t>, 2> battery{10000, 5000};
  std::atomic<vorn::collision::Label> ammoType{class_::NormalLabel};
  std::array<std::shared_ptr<std::atomic<std::int64_t>>, 11> ammo;
  std::shared_ptr<std::atomic<std::int64_t>> nades = std::make_shared<std::atomic<std::int64_t>>(2);
  vorn::physics::Vector pos = vorn::physics::NewVector(300, 320);
};

class HudTest : public testing_support::PackagedUIFixture {
 protected:
  void SetUp() override {
    PackagedUIFixture::SetUp();
    // Every test begins in a scene of its own with nothing held out.
    vorn::timing::ClearDelayCh.Broadcast();
    slideAwayUI(0, {});
    SetTimers(&timers);
    player = std::make_shared<FakePlayer>();
    radar = InitUI(player);
    SetRadarActive(true);
    vorn::event::Settle();
  }
  void TearDown() override {
    vorn::timing::ClearDelayCh.Broadcast();  // the scene ends: waiters go
    SetTimers(nullptr);
  }

  // One logic frame, its binding changes applied.
  static void frame() {
    vorn::event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
    vorn::event::Settle();
  }

  // Runs frames until u stands at x, polling between them while a waiter
  // has yet to start the slide; false when it never gets there.
  static bool slidesTo(const std::shared_ptr<ui::UI>& u, double x) {
    return testing_support::Eventually([&] {
      frame();
      return u->X() == x;
    });
  }

  // The picture of the screen-fixed level.
  static render::Image screen() {
    render::PreDraw();
    render::Image img(640, 480);
    render::GlobalDrawStack()->Draw(img, {0, 0}, 640, 480);
    return img;
  }

  task::ManualTimers timers;
  std::shared_ptr<FakePlayer> player;
  UIRadar radar;
};

// The width, left edge and layer of an element's colour box.
struct Box {
  std::int64_t w = 0;
  std::int64_t minX = 0;
  std::int64_t layer = 0;
  render::Color c;
};

inline Box boxOf(const std::shared_ptr<ui::UI>& u) {
  Box b;
  auto s = std::dynamic_pointer_cast<render::Sprite>(u->R);
  if (!s) return b;
  const auto img = s->GetRGBA();
  b.w = img->Bounds().Dx();
  b.minX = img->Bounds().MinX;
  b.layer = s->GetLayer();
  if (b.w > 0) b.c = img->At(img->Bounds().MinX, 0);
  return b;
}

}  // namespace trelo::hud
