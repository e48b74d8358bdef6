// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/render/particle/color.h"
#include "vorn/render/particle/options.h"

namespace vorn::render::particle {
namespace {

// Draw tasks draw particles of every size while another task keeps changing
// the generator's shape and progress function, which forgets the runs the
// draws find without a lock.
TEST(ColorConcurrencyTest, DrawsWhileShapesChange) {
  const render::Color white = render::Color::RGBA(255, 255, 255, 255);
  auto g = NewGradientGenerator({Color(white, {}, white, {}), Color2(white, {}, white, {}),
                                 Size(std::make_shared<dorva::intrange::Constant>(1))});
  auto& gen = dynamic_cast<GradientGenerator&>(*g);
  std::atomic<bool> stop{false};
  task::WaitGroup draws;
  constexpr int kDrawers = 3;
  draws.Add(kDrawers);
  for (int t = 0; t < kDrawers; ++t) {
    task::Spawn([&, t] {
      Image img(24, 24);
      std::int64_t drawn = 0;
      while (!stop.load() || drawn < 200) {
        const std::int64_t size = 1 + (drawn + t) % 12;
        auto p = std::make_shared<GradientParticle>(
            BaseParticle({}, physics::NewVector(12, 12), physics::NewVector(0, 0), 10, 0), white,
            white, size, white, white);
        p->DrawOffsetGen(*g, img, 0, 0);
        ++drawn;
      }
      EXPECT_EQ(img.RGBAAt(12, 12), white.Store());
      draws.Done();
    });
  }
  for (int i = 0; i < 300; ++i) {
    gen.SetShape(i % 2 == 0 ? shape::Circle : shape::Diamond);
    gen.SetProgress(i % 3 == 0 ? VerticalProgress : CircularProgress);
  }
  stop.store(true);
  draws.Wait();
}

}  // namespace
}  // namespace vorn::render::particle
