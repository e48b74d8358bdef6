// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "trelo/tools/ammo/ammo.h"

namespace trelo::tools::ammo {
namespace {

namespace render = vorn::render;
using render::Color;

// The picture a full bar of this colour and rate must show, row by row: the
// fill, or a white tick with transparent edges.
std::vector<bool> ticksOf(double max, std::int64_t rate) {
  std::vector<bool> rows(BarHeight, false);
  const double step = static_cast<double>(rate) / max * BarHeight;
  if (step < 4) return rows;
  for (double c = BarHeight - step; c > 0; c -= step) rows[static_cast<std::size_t>(c)] = true;
  return rows;
}

// Update swaps colour, ticks and counter between two settings while another
// task draws the bar 10,000 times: every draw shows one setting whole.
TEST(AmmoBarConcurrencyTest, DrawsOnlyEverShowCompleteBars) {
  struct setting {
    Color c;
    std::int64_t rate;
    Counter n;
    std::vector<bool> ticks;
  };
  const double max = 5;
  const setting settings[] = {
      {Color::RGBA(200, 0, 0, 255), 1, std::make_shared<std::atomic<std::int64_t>>(5),
       ticksOf(max, 1)},
      {Color::RGBA(0, 0, 200, 255), 2, std::make_shared<std::atomic<std::int64_t>>(5),
       ticksOf(max, 2)},
  };
  AmmoBar bar(0, 0, max);
  bar.Update(settings[0].c, settings[0].rate, settings[0].n);

  std::atomic<bool> drawing{true};
  std::thread updater([&] {
    for (std::size_t i = 1; drawing.load(); ++i) {
      const auto& s = settings[i % 2];
      bar.Update(s.c, s.rate, s.n);
    }
  });

  render::Image target(BarWidth, BarHeight);
  std::int64_t seen[2] = {0, 0};
  for (int draw = 0; draw < 10000; ++draw) {
    std::memset(target.Pix(), 0, static_cast<std::size_t>(target.Stride() * BarHeight));
    bar.Draw(target);
    const auto bottom = target.RGBAAt(6, BarHeight - 1);
    const std::size_t which = bottom[0] == 200 ? 0 : 1;
    ASSERT_EQ(target.At(6, BarHeight - 1), settings[which].c) << "draw " << draw;
    ++seen[which];
    for (std::int64_t y = 0; y < BarHeight; ++y) {
      const bool tick = settings[which].ticks[static_cast<std::size_t>(y)];
      const Color mid = target.At(6, y);
      const Color edge = target.At(0, y);
      if (tick) {
        ASSERT_EQ(mid, Color::RGBA(255, 255, 255, 255)) << "draw " << draw << " row " << y;
        ASSERT_EQ(edge, Color{}) << "draw " << draw << " row " << y;
      } else {
        ASSERT_EQ(mid, settings[which].c) << "draw " << draw << " row " << y;
        ASSERT_EQ(edge, settings[which].c) << "draw " << draw << " row " << y;
      }
    }
  }
  drawing = false;
  updater.join();
  EXPECT_GT(seen[0] + seen[1], 0);
}

}  // namespace
}  // namespace trelo::tools::ammo
