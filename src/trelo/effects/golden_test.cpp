#include "vorn/render/golden.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dorva/intrange/intrange.h"
#include "trelo/effects/fixture_test.h"
#include "trelo/effects/recipes.h"

namespace trelo::effects {
namespace {

namespace particle = vorn::render::particle;

using GoldenTest = SceneTest;

// Each recipe family alone in a 64 by 64 cell, from a seeded generator after
// a fixed number of frames, the cells side by side: smoke, fire, blood,
// debris, spray, spout.
TEST_F(GoldenTest, RecipeFamilies) {
  constexpr int kCell = 64;
  const std::function<Generator()> families[] = {
      [] { return Smoke(32, 32); },
      [] { return FireExplosion(32, 32); },
      [] { return Blood(32, 32, 90); },
      [] { return Debris(32, 32, 0); },
      [] { return FireSpray(6, 32, 0, 15, 1000, 1, 0); },
      [] { return WaterGen(-2, 18, 0, 0, 0); },
  };
  vorn::render::Image sheet(kCell * std::size(families), kCell);
  std::int64_t x = 0;
  for (const auto& family : families) {
    SetUp();
    vorn::alg::Seed(2024);
    auto gen = family();
    // Emission time is wall-clock; the picture is fixed by frames instead.
    gen->ChangeBaseGenerator(
        [](particle::BaseGenerator& b) { b.Duration = dorva::intrange::NewInfinite(); });
    auto src = start(gen);
    frames(12);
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
