// test-label: concurrency
// The player's handlers on tasks of their own, as the bus runs them: frames
// with their foot reactions, hits, heals, pickups, keycards, devices,
// pauses and mode changes all at once.
#include <thread>
#include <vector>

#include "testing/bus.h"
#include "trelo/characters/player/fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/effects/pickup.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/collision/tree.h"
#include "vorn/render/primitives.h"

namespace trelo::characters::player {
namespace {

TEST_F(PlayerTest, HandlersRaceWithoutHarm) {
  auto p = normalPlayer(100, 100);
  const CID id = p->id;
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewNVGoggles();
    p->Firearms[0] = tools::firearms::NewPistol();
    p->Firearms[0].AmmoType = class_::NormalLabel;
  }
  p->Ammos[5] = -1;
  p->SetHealth(1'000'000);
  vorn::collision::Add(vorn::collision::NewLabeledSpace(114, 100, 16, 32, class_::WallLabel));
  for (int i = 0; i < 20; ++i) {
    effects::NewPickup(100 + i % 3, 110, 32, effects::NoGlitter,
                       vorn::render::NewColorBox(16, 16, vorn::render::Color::RGBA(1, 1, 1, 255)));
  }
  vorn::setDown("D");
  // Each racer makes a bounded number of calls, so the events they trigger
  // stay bounded too.
  std::vector<std::thread> ts;
  ts.emplace_back([&] {
    for (std::int64_t f = 0; f < 150; ++f) enter(id, f);
  });
  const auto loop = [&](auto fn) {
    ts.emplace_back([&, fn] {
      for (int i = 0; i < 150; ++i) fn(i);
    });
  };
  loop([&](int) { onHitPlayer(id, effects::OnHitPayload{class_::NormalLabel, 1}); });
  loop([&](int) { clock.Advance(std::chrono::milliseconds(100)); });
  loop([&](int i) { playerKeycardSet(id, std::int64_t{i % 5}); });
  loop([&](int) { triggerDevice(id, {}); });
  loop([&](int) { triggerKnife(id, {}); });
  loop([&](int i) { pausePlayer(id, i % 2 == 0); });
  loop([&](int) { rationUsed(id, {}); });
  loop([&](int) { p->AddBonus(34, {}); });
  loop([&](int) { playerAnimationEnd(id, {}); });
  loop([&](int) { p->FireGun(0); });
  loop([&](int) { (void)p->GetFirearmIcon(); });
  for (auto& t : ts) t.join();
  vorn::setUp("D");
  EXPECT_GT(p->Health(), 0);
  EXPECT_GT(p->Ammos[1].Load(), 0);
  EXPECT_GE(p->Keycard.load(), 0);
  EXPECT_LE(p->Keycard.load(), 4);
  vorn::event::Settle();
}

}  // namespace
}  // namespace trelo::characters::player
