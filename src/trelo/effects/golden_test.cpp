#include "vorn/render/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dorva/intrange/intrange.h"
#include "trelo/effects/fixture_test.h"
#include "trelo/effects/recipes.h"
#include "vorn/render/particle/collision.h"
#include "vorn/render/particle/color.h"

namespace trelo::effects {
namespace {

namespace particle = vorn::render::particle;

using GoldenTest = SceneTest;

// The living particles of src.
std::vector<std::shared_ptr<particle::Particle>> living(const particle::Source& src) {
  std::vector<std::shared_ptr<particle::Particle>> out;
  for (std::int64_t i = 0; i < src.NextPID(); ++i) {
    if (auto p = src.GetParticle(i)) out.push_back(std::move(p));
  }
  return out;
}

// Whether every channel of c lies within base ± spread (8-bit values).
bool within(vorn::render::Color c, std::array<int, 4> base, std::array<int, 4> spread) {
  const std::uint32_t got[] = {c.R, c.G, c.B, c.A};
  for (int i = 0; i < 4; ++i) {
    if (got[i] < static_cast<std::uint32_t>(std::max(0, base[i] - spread[i]) * 257) ||
        got[i] > static_cast<std::uint32_t>(std::min(255, base[i] + spread[i]) * 257)) {
      return false;
    }
  }
  return true;
}

// Each recipe family alone in a 64 by 64 cell, from a seeded generator after
// a fixed number of frames, the cells side by side: smoke, fire, blood,
// debris, spray, spout. Beside the picture, spot checks taken from the
// recipes' own settings judge the smoke and the spout cells.
TEST_F(GoldenTest, RecipeFamilies) {
  constexpr int kCell = 64;
  constexpr int kFrames = 12;
  using Check = std::function<void(const std::vector<std::shared_ptr<particle::Particle>>&)>;
  const struct {
    std::function<Generator()> make;
    Check check;
  } families[] = {
      {[] { return Smoke(32, 32); },
       [](const auto& ps) {
         // 6 ± 3 a frame, living 40 ± 20 frames: none has ended yet.
         EXPECT_GE(ps.size(), std::size_t{3 * kFrames});
         EXPECT_LE(ps.size(), std::size_t{9 * kFrames});
         for (const auto& p : ps) {
           auto c = std::dynamic_pointer_cast<particle::ColorParticle>(p);
           ASSERT_NE(c, nullptr);
           EXPECT_TRUE(within(c->StartColor(), {20, 20, 20, 200}, {5, 5, 5, 50}));
           // Born within 30 of the centre, moving 1 ± 0.2 a frame; GetPos is
           // the corner, up to half the largest size (13 + 9) off.
           const auto pos = p->GetPos();
           EXPECT_LE(std::abs(pos.X() - 32), 30 + 1.2 * kFrames + 11);
           EXPECT_LE(std::abs(pos.Y() - 32), 30 + 1.2 * kFrames + 11);
         }
       }},
      {[] { return FireExplosion(32, 32); }, nullptr},
      {[] { return Blood(32, 32, 90); }, nullptr},
      {[] { return Debris(32, 32, 0); }, nullptr},
      {[] { return FireSpray(6, 32, 0, 15, 1000, 1, 0); }, nullptr},
      {[] { return WaterGen(-2, 18, 0, 0, 0); },
       [](const auto& ps) {
         // 10 ± 5 a frame, living 200 ± 5 frames, from (6, 26) (spread 3)
         // straight toward +x at 4 ± 0.5 a frame; the water's start colour.
         // GetPos is the corner: half the size (2 ± 1) up and left.
         EXPECT_GE(ps.size(), std::size_t{5 * kFrames});
         EXPECT_LE(ps.size(), std::size_t{15 * kFrames});
         for (const auto& p : ps) {
           const auto pos = p->GetPos();
           EXPECT_GE(pos.X(), 6 - 3 - 1.5);
           EXPECT_LE(pos.X(), 6 + 3 - 0.5 + 4.5 * kFrames);
           EXPECT_GE(pos.Y(), 26 - 3 - 1.5);
           EXPECT_LE(pos.Y(), 26 + 3 - 0.5);
           auto spout = std::dynamic_pointer_cast<particle::CollisionParticle>(p);
           ASSERT_NE(spout, nullptr);
           auto c = std::dynamic_pointer_cast<particle::ColorParticle>(spout->Inner());
           ASSERT_NE(c, nullptr);
           EXPECT_EQ(c->StartColor(), vorn::render::Color::RGBA(100, 150, 240, 255));
         }
       }},
  };
  vorn::render::Image sheet(kCell * std::size(families), kCell);
  std::int64_t x = 0;
  for (const auto& family : families) {
    SetUp();
    vorn::alg::Seed(2024);
    auto gen = family.make();
    // Emission time is wall-clock; the picture is fixed by frames instead.
    gen->ChangeBaseGenerator(
        [](particle::BaseGenerator& b) { b.Duration = dorva::intrange::NewInfinite(); });
    auto src = start(gen);
    frames(kFrames);
    if (family.check) family.check(living(*src));
    vorn::render::Image cell(kCell, kCell);
    vorn::render::PreDraw();
    vorn::render::GlobalDrawStack()->Draw(cell, {0, 0}, kCell, kCell);
    vorn::render::ShinyDraw(sheet, cell, x, 0);
    x += kCell;
  }
  vorn::render::testing::ExpectGolden(sheet, "recipes");
}

}  // namespace
}  // namespace trelo::effects
