// test-label: concurrency
#include "trelo/effects/radar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <utility>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/render/golden.h"

namespace trelo::effects {
namespace {

namespace render = vorn::render;
namespace physics = vorn::physics;

constexpr render::Color red = render::Color::RGBA(255, 0, 0, 255);
constexpr render::Color green = render::Color::RGBA(0, 255, 0, 255);
constexpr render::Color blue = render::Color::RGBA(0, 0, 255, 255);

using Pixel = std::pair<std::int64_t, std::int64_t>;

// The pixels of buff that are not transparent, apart from the frame of a
// radar drawn at (0, 0).
std::set<Pixel> plotted(const render::Image& buff, std::int64_t w, std::int64_t h) {
  std::set<Pixel> out;
  for (std::int64_t y = 1; y < h; ++y) {
    for (std::int64_t x = 1; x < w; ++x) {
      if (buff.At(x, y).A != 0) out.insert({x, y});
    }
  }
  return out;
}

// Where points land on a 100 by 100 radar centred on (500, 500).
TEST(Radar, PlotsAtOneTenthScaleAroundTheCentre) {
  struct Case {
    double x, y;
    std::set<Pixel> want;  // besides the middle pixel (50, 50)
  };
  const std::vector<Case> cases = {
      {530, 470, {{53, 47}}},
      {1600, 500, {}},         // 110 columns right: outside
      {495, 520, {{50, 52}}},  // int(-0.5) is 0: the middle column
      {409, 591, {{41, 59}}},  // int(-9.1) = -9, int(9.1) = 9
      {0, 0, {}},              // (-50, -50) is outside
      {1000, 500, {}},         // column 100 is just outside
      {999, 500, {{99, 50}}},
  };
  physics::Vector centre = physics::NewVector(500, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    auto points = std::make_shared<RadarPoints>();
    points->Set(RadarPoint::Of(physics::NewVector(c.x, c.y)), red);
    auto radar = NewRadar(100, 100, points, RadarPoint::Of(centre));
    render::Image buff(101, 101);
    radar->Draw(buff);
    std::set<Pixel> want = c.want;
    want.insert({50, 50});
    EXPECT_EQ(plotted(buff, 100, 100), want);
    EXPECT_EQ(buff.At(50, 50), centerColor);
    for (const auto& p : c.want) EXPECT_EQ(buff.At(p.first, p.second), red);
  }
}

// Points follow their owners' cells; offsets of the owner's vector play no
// part, and a removed point is no longer plotted. Every draw plots afresh and
// the radar's own picture stays blank.
TEST(Radar, FollowsOwnersAndRedrawsAfresh) {
  physics::Vector centre = physics::NewVector(0, 0);
  physics::Vector enemy = physics::NewVector(100, 0);
  physics::Vector sameCellsOffset = enemy.Attach(enemy, 300, 300);
  auto points = std::make_shared<RadarPoints>();
  points->Set(RadarPoint::Of(enemy), red);
  auto radar = NewRadar(40, 40, points, RadarPoint::Of(centre));

  render::Image first(41, 41);
  radar->Draw(first);
  EXPECT_EQ(plotted(first, 40, 40), (std::set<Pixel>{{30, 20}, {20, 20}}));

  enemy.SetPos(-50, 30);                                // the owner moves
  centre.SetPos(10, 0);                                 // so does the centre
  points->Set(RadarPoint::Of(sameCellsOffset), green);  // same cells: recoloured, not added
  EXPECT_EQ(points->Len(), 1u);
  render::Image second(41, 41);
  radar->Draw(second);
  EXPECT_EQ(plotted(second, 40, 40), (std::set<Pixel>{{14, 23}, {20, 20}}));
  EXPECT_EQ(second.At(14, 23), green);

  points->Delete(RadarPoint::Of(physics::Vector(enemy.Xp(), enemy.Yp())));
  EXPECT_EQ(points->Len(), 0u);
  render::Image third(41, 41);
  radar->Draw(third);
  EXPECT_EQ(plotted(third, 40, 40), (std::set<Pixel>{{20, 20}}));

  const render::ImagePtr pic = radar->GetRGBA();
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Bounds(), (render::Rect{0, 0, 40, 40}));
  for (std::int64_t y = 0; y < 40; ++y) {
    for (std::int64_t x = 0; x < 40; ++x) ASSERT_EQ(pic->At(x, y).A, 0u);
  }
}

// SetPos moves the picture and the frame together; DrawOffset adds to both.
TEST(Radar, SetPosAndOffsetMoveFrameAndPicture) {
  physics::Vector centre = physics::NewVector(0, 0);
  auto radar = NewRadar(10, 10, std::make_shared<RadarPoints>(), RadarPoint::Of(centre));
  radar->SetPos(5, 7);
  EXPECT_EQ(radar->GetX(), 5);
  EXPECT_EQ(radar->GetY(), 7);
  render::Image buff(40, 40);
  radar->DrawOffset(buff, 3.9, 2);  // int(5 + 3.9) = 8
  const std::int64_t x0 = 8, y0 = 9;
  EXPECT_EQ(buff.At(x0 + 5, y0 + 5), centerColor);
  // The frame's corners: top-left, top-right (x + w), bottom-left (y + h).
  EXPECT_EQ(buff.At(x0, y0), centerColor);
  EXPECT_EQ(buff.At(x0 + 10, y0), centerColor);
  EXPECT_EQ(buff.At(x0, y0 + 10), centerColor);
  EXPECT_EQ(buff.At(x0 - 1, y0).A, 0u);
  EXPECT_EQ(buff.At(x0 + 11, y0).A, 0u);
}

// A HUD-sized radar with a few points, drawn over a dark background.
TEST(Radar, Golden) {
  physics::Vector player = physics::NewVector(800, 600);
  auto points = std::make_shared<RadarPoints>();
  const std::vector<std::pair<std::pair<double, double>, render::Color>> enemies = {
      {{830, 570}, red},  {{640, 600}, red},   {{805, 605}, green},
      {{350, 700}, blue}, {{1295, 1095}, red}, {{2000, 600}, blue},
  };
  std::vector<physics::Vector> keep;  // the owners' positions
  for (const auto& [pos, c] : enemies) {
    keep.push_back(physics::NewVector(pos.first, pos.second));
    points->Set(RadarPoint::Of(keep.back()), c);
  }
  auto radar = NewRadar(100, 100, points, RadarPoint::Of(player));
  radar->SetPos(10, 10);
  render::Image buff(120, 120);
  const render::Color bg = render::Color::RGBA(20, 20, 40, 255);
  for (std::int64_t y = 0; y < 120; ++y) {
    for (std::int64_t x = 0; x < 120; ++x) buff.Set(x, y, bg);
  }
  radar->Draw(buff);
  // Spot checks at one tenth scale around the player, the radar's middle at
  // (10 + 50, 10 + 50): (830, 570) is 3 right and 3 up, (640, 600) 16 left,
  // (350, 700) 45 left and 10 down, (1295, 1095) 49 right and down (the last
  // pixel inside); (2000, 600) is 120 right, outside. (805, 605) shares the
  // middle pixel with the centre mark.
  EXPECT_EQ(buff.At(60, 60), centerColor);
  EXPECT_EQ(buff.At(63, 57), red);
  EXPECT_EQ(buff.At(44, 60), red);
  EXPECT_EQ(buff.At(15, 70), blue);
  EXPECT_EQ(buff.At(109, 109), red);
  std::size_t marks = 0;
  for (std::int64_t y = 11; y < 110; ++y) {
    for (std::int64_t x = 11; x < 110; ++x) marks += buff.At(x, y) != bg;
  }
  EXPECT_EQ(marks, 5u);  // four points and the middle
  render::testing::ExpectGolden(buff, "radar");
}

// Enemies add, move and remove their points while the draw task draws.
TEST(Radar, PointsChangeWhileDrawing) {
  physics::Vector centre = physics::NewVector(0, 0);
  auto points = std::make_shared<RadarPoints>();
  auto radar = NewRadar(100, 100, points, RadarPoint::Of(centre));
  std::atomic<bool> stop{false};
  constexpr int writers = 4;
  task::WaitGroup wg;
  wg.Add(writers);
  for (int w = 0; w < writers; ++w) {
    task::Spawn([&, w] {
      std::vector<physics::Vector> mine;
      for (int i = 0; i < 300; ++i) {
        mine.push_back(physics::NewVector(i * w, -i));
        points->Set(RadarPoint::Of(mine.back()), red);
        mine.back().ShiftX(3);
        if (i % 3 == 0) {
          points->Delete(RadarPoint::Of(mine.front()));
          mine.erase(mine.begin());
        }
      }
      wg.Done();
    });
  }
  task::Done drawn;
  task::Spawn([&] {
    render::Image buff(120, 120);
    while (!stop.load()) {
      radar->Draw(buff);
      centre.ShiftY(1);
    }
    drawn.Fire();
  });
  wg.Wait();
  stop.store(true);
  drawn.Wait();
  EXPECT_EQ(points->Len(), static_cast<std::size_t>(writers * 200));
}

}  // namespace
}  // namespace trelo::effects
