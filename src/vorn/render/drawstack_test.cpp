#include "vorn/render/drawstack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vorn/dlog/dlog.h"
#include "vorn/render/golden.h"
#include "vorn/render/palette_test.h"
#include "vorn/render/primitives.h"

namespace vorn::render {
namespace {

using namespace std::chrono_literals;
using Px = std::array<std::uint8_t, 4>;

// A level that takes nothing, like the rate counters.
class NullLevel : public Addable {
 public:
  std::shared_ptr<Renderable> Add(std::shared_ptr<Renderable>, std::int64_t) override {
    return nullptr;
  }
  std::shared_ptr<Addable> Copy() const override { return std::make_shared<NullLevel>(); }
  void PreDraw() override {}
  void Replace(std::shared_ptr<Renderable>, std::shared_ptr<Renderable>, std::int64_t) override {}
  void draw(Image&, alg::intgeom::Point, std::int64_t, std::int64_t) override {}
};

std::shared_ptr<Sprite> box(double x, double y, std::int64_t w, std::int64_t h, Color c,
                            std::int64_t layer = 0) {
  auto s = NewColorBox(w, h, c);
  s->SetPos(x, y);
  s->SetLayer(layer);
  return s;
}

class DrawStackTest : public ::testing::Test {
 protected:
  // Floor and overlay composites, world and screen heaps, two null levels.
  void SetUp() override {
    floor_ = NewCompositeR();
    overlay_ = NewCompositeR();
    world_ = NewHeap(false);
    screen_ = NewHeap(true);
    SetDrawStack({floor_, overlay_, world_, screen_, std::make_shared<NullLevel>(),
                  std::make_shared<NullLevel>()});
  }
  void TearDown() override { dlog::SetDebugLevel(dlog::ERROR); }

  Image frame(alg::intgeom::Point view) {
    Image buff(64, 48);
    PreDraw();
    GlobalDrawStack()->Draw(buff, view, 64, 48);
    return buff;
  }

  std::shared_ptr<CompositeR> floor_, overlay_;
  std::shared_ptr<RenderableHeap> world_, screen_;
};

void draw(std::shared_ptr<Renderable> r, std::int64_t level) {
  ASSERT_TRUE(Draw(std::move(r), level).has_value());
}

TEST_F(DrawStackTest, SixLevelFrame) {
  const alg::intgeom::Point view{100, 50};
  // Floor: A, B, C, D in insertion order; B is undrawn before the frame, so
  // D takes its place: A, D, C (C over D over A where they overlap).
  auto a = box(100, 50, 20, 20, kRed), b = box(110, 55, 20, 20, kGreen),
       c = box(120, 60, 20, 20, kBlue), d = box(105, 65, 20, 20, kYellow);
  for (const auto& r : {a, b, c, d}) draw(r, 0);
  b->UnDraw();
  // Overlay: a translucent band over the floor.
  draw(box(100, 88, 64, 6, Color::NRGBA(255, 255, 255, 128)), 1);
  // World: layer 40 drawn before layer 50 although added after it.
  draw(box(140, 52, 12, 12, Color::RGBA(0, 255, 255, 255), 50), 2);
  draw(box(146, 58, 12, 12, Color::RGBA(255, 0, 255, 255), 40), 2);
  // World edges: right edge on the view's left edge (culled), one pixel in,
  // at the view's right edge (culled), one pixel in, and the same vertically.
  draw(box(92, 80, 8, 4, kWhite), 2);
  draw(box(93, 74, 8, 4, kWhite), 2);
  draw(box(164, 80, 8, 4, kWhite), 2);
  draw(box(163, 74, 8, 4, kWhite), 2);
  draw(box(130, 42, 4, 8, kGreen), 2);
  draw(box(136, 43, 4, 8, kGreen), 2);
  draw(box(130, 98, 4, 8, kGreen), 2);
  draw(box(136, 97, 4, 8, kGreen), 2);
  // Screen: static, at (10, 10) wherever the view is.
  draw(box(10, 10, 6, 6, kWhite, 1), 3);

  const Image buff = frame(view);
  testing::ExpectGolden(buff, "stack_six_levels");
  EXPECT_EQ(floor_->Members(), (std::vector<std::shared_ptr<Renderable>>{a, d, c}));
  EXPECT_EQ(buff.RGBAAt(0, 30), (Px{0, 0, 0, 0}));          // culled at the left edge
  EXPECT_EQ(buff.RGBAAt(0, 24), (Px{255, 255, 255, 255}));  // one pixel in
  EXPECT_EQ(buff.RGBAAt(63, 24), (Px{255, 255, 255, 255}));
  EXPECT_EQ(buff.RGBAAt(36, 0), (Px{0, 255, 0, 255}));
  EXPECT_EQ(buff.RGBAAt(36, 47), (Px{0, 255, 0, 255}));
  EXPECT_EQ(buff.RGBAAt(30, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(buff.RGBAAt(47, 9), (Px{0, 255, 255, 255}));  // layer 50 on top

  // The static item stays put when the view moves.
  const Image moved = frame({0, 0});
  EXPECT_EQ(moved.RGBAAt(10, 10), (Px{255, 255, 255, 255}));
  EXPECT_EQ(moved.RGBAAt(0, 0), (Px{0, 0, 0, 0}));
}

TEST_F(DrawStackTest, DrawErrors) {
  const struct {
    std::shared_ptr<Renderable> r;
    std::int64_t level;
    std::string err, log;
  } cases[] = {
      {nullptr, 2, "Tried to draw nil", "Tried to draw nil"},
      {box(0, 0, 1, 1, kRed), 6, "Layer does not exist on stack",
       "Layer 6 does not exist on global draw stack"},
      {box(0, 0, 1, 1, kRed), -1, "Layer does not exist on stack",
       "Layer -1 does not exist on global draw stack"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    const auto res = Draw(c.r, c.level);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(res.has_value());
    EXPECT_EQ(res.error().Text(), c.err);
    EXPECT_NE(out.find(c.log), std::string::npos) << out;
  }
  // A level that takes nothing answers none without an error.
  const auto res = Draw(box(0, 0, 1, 1, kRed), 4);
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(*res, nullptr);
}

// Adding a batch draws exactly what adding its members one by one draws:
// the same items in the same order (ties in a heap included), the same
// layers and the same errors, on composite, heap, null and missing levels and
// on a one-level stack.
TEST_F(DrawStackTest, DrawAllEqualsDrawOneByOne) {
  // Overlapping boxes, most on one layer, so the order shows in the pixels.
  const auto batch = [] {
    return std::vector<std::shared_ptr<Renderable>>{
        box(0, 0, 8, 8, kRed, 5),  box(2, 2, 8, 8, kGreen, 5),  nullptr,
        box(4, 4, 8, 8, kBlue, 3), box(6, 0, 8, 8, kYellow, 5), box(1, 5, 8, 8, kWhite, 5)};
  };
  struct Run {
    std::vector<unsigned char> pixels;
    std::vector<std::int64_t> layers;
    std::string log;
  };
  const auto run = [&](bool oneLevel, std::int64_t level, bool all) {
    if (oneLevel) {
      SetDrawStack({NewHeap(false)});
    } else {
      SetUp();
    }
    auto rs = batch();
    const auto kept = rs;
    Run out;
    ::testing::internal::CaptureStdout();
    if (all) {
      DrawAll(rs, level);
    } else {
      for (auto& r : rs) (void)Draw(r, level);
    }
    out.log = ::testing::internal::GetCapturedStdout();
    for (const auto& r : kept) out.layers.push_back(r ? r->GetLayer() : -1);
    // Drawn twice: the second frame draws the heap as the first left it.
    frame({0, 0});
    out.pixels = testing::packed(frame({0, 0}));
    return out;
  };
  const struct {
    bool oneLevel;
    std::int64_t level;
  } cases[] = {{false, 0}, {false, 2}, {false, 3}, {false, 4}, {false, 6}, {true, 9}};
  for (const auto& c : cases) {
    const Run one = run(c.oneLevel, c.level, false);
    const Run all = run(c.oneLevel, c.level, true);
    const auto where = ::testing::Message() << "one level " << c.oneLevel << ", level " << c.level;
    EXPECT_EQ(all.pixels, one.pixels) << where;
    EXPECT_EQ(all.layers, one.layers) << where;
    // Log lines carry the caller's place: compare their messages.
    const auto messages = [](const std::string& log) {
      std::vector<std::string> m;
      for (const char* text : {"Tried to draw nil", "does not exist on global draw stack"}) {
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
          m.emplace_back(text);
        }
      }
      return m;
    };
    EXPECT_EQ(messages(all.log), messages(one.log)) << where;
  }
  if (auto heap = std::dynamic_pointer_cast<RenderableHeap>(GlobalDrawStack()->Level(0))) {
    EXPECT_EQ(heap->Len(), 5u) << "one-level stack: the null one left out";
  }
}

TEST_F(DrawStackTest, OneLevelStackTakesTheLevelAsLayer) {
  auto heap = NewHeap(false);
  SetDrawStack({heap});
  auto r = box(0, 0, 1, 1, kRed, 2);
  draw(r, 7);
  EXPECT_EQ(r->GetLayer(), 7);
  PreDraw();
  EXPECT_EQ(heap->Len(), 1u);
}

TEST_F(DrawStackTest, LevelsKeepTheLayerTheRenderableHas) {
  auto r = box(0, 0, 1, 1, kRed, 12);
  draw(r, 2);
  EXPECT_EQ(r->GetLayer(), 12);
}

TEST_F(DrawStackTest, UndrawnItemsLeaveAtTheNextDraw) {
  auto back = box(100, 50, 4, 4, kRed, 1), gone = box(110, 50, 4, 4, kRed, 1);
  draw(back, 2);
  draw(gone, 2);
  frame({100, 50});
  back->UnDraw();
  back->SetLayer(3);  // relayered before the frame: still drawn
  gone->UnDraw();
  frame({100, 50});
  gone->SetLayer(3);  // too late: dropped for good
  const Image buff = frame({100, 50});
  EXPECT_EQ(buff.RGBAAt(0, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(buff.RGBAAt(10, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(world_->Len(), 1u);
}

TEST_F(DrawStackTest, LayersChangingBetweenFramesReorder) {
  auto a = box(0, 0, 4, 4, kRed, 1), b = box(0, 0, 4, 4, kBlue, 2);
  draw(a, 2);
  draw(b, 2);
  EXPECT_EQ(frame({0, 0}).RGBAAt(0, 0), (Px{0, 0, 255, 255}));
  a->SetLayer(3);
  EXPECT_EQ(frame({0, 0}).RGBAAt(0, 0), (Px{255, 0, 0, 255}));
}

// Layers far apart order like near ones: the same boxes with their layers
// spread over the whole 64-bit range leave the same frames, ties included,
// and the highest layer lies on top.
TEST_F(DrawStackTest, FarApartLayersOrderLikeNearOnes) {
  const auto frames = [this](std::int64_t scale) {
    std::vector<std::shared_ptr<Sprite>> boxes;
    for (int i = 0; i < 40; ++i) {
      const auto c = Color::RGBA(static_cast<std::uint8_t>(i * 6), 0,
                                 static_cast<std::uint8_t>(120 - i * 3), 120);
      boxes.push_back(box(i % 9, i % 7, 6, 6, c, (i % 3 - 1) * scale));
      draw(boxes.back(), 2);
    }
    std::vector<Image> out;
    for (int f = 0; f < 3; ++f) {
      out.push_back(frame({0, 0}));
      for (int i = f; i < 40; i += 5) boxes[i]->SetLayer(((i + f) % 3 - 1) * scale);
    }
    ResetDrawStack();
    return out;
  };
  const auto near = frames(1);
  const auto far = frames(INT64_MAX / 2);
  for (std::size_t f = 0; f < near.size(); ++f) {
    for (std::int64_t y = 0; y < 16; ++y) {
      for (std::int64_t x = 0; x < 16; ++x) {
        ASSERT_EQ(near[f].RGBAAt(x, y), far[f].RGBAAt(x, y)) << f << " at " << x << "," << y;
      }
    }
  }
  draw(box(0, 0, 4, 4, kRed, INT64_MAX), 2);
  draw(box(0, 0, 4, 4, kBlue, INT64_MIN), 2);
  draw(box(0, 0, 4, 4, kGreen, -5), 2);
  EXPECT_EQ(frame({0, 0}).RGBAAt(1, 1), (Px{255, 0, 0, 255}));
}

TEST_F(DrawStackTest, ReplaceQueuesTheNewAndUndrawsTheOld) {
  auto old = box(0, 0, 4, 4, kRed), nw = box(0, 0, 4, 4, kBlue);
  draw(old, 0);
  frame({0, 0});
  floor_->Replace(old, nw, 0);
  EXPECT_EQ(old->GetLayer(), UndrawnLayer);
  EXPECT_EQ(frame({0, 0}).RGBAAt(0, 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(floor_->Members(), (std::vector<std::shared_ptr<Renderable>>{nw}));

  auto w1 = box(0, 0, 4, 4, kRed), w2 = box(0, 0, 4, 4, kGreen);
  world_->Add(w1, 1);
  world_->PreDraw();
  world_->Replace(w1, w2, 5);
  EXPECT_EQ(w2->GetLayer(), 5);
  EXPECT_EQ(w1->GetLayer(), UndrawnLayer);
}

TEST_F(DrawStackTest, ResetEmptiesEveryLevel) {
  draw(box(100, 50, 4, 4, kRed), 0);
  draw(box(100, 50, 4, 4, kRed), 1);
  draw(box(100, 50, 4, 4, kRed), 2);
  draw(box(10, 10, 4, 4, kRed), 3);
  frame({100, 50});
  draw(box(110, 50, 4, 4, kRed), 2);  // queued, never taken in
  ResetDrawStack();
  EXPECT_NE(GlobalDrawStack()->Level(0), floor_);
  const Image buff = frame({100, 50});
  for (std::int64_t y = 0; y < 48; ++y) {
    for (std::int64_t x = 0; x < 64; ++x) ASSERT_EQ(buff.RGBAAt(x, y)[3], 0);
  }
  EXPECT_EQ(GlobalDrawStack()->Len(), 6u);
}

TEST_F(DrawStackTest, CompositeAsRenderable) {
  auto comp = NewCompositeR({box(1, 1, 2, 2, kRed), box(4, 0, 1, 1, kBlue)});
  comp->SetPos(10, 20);
  Image buff(32, 32);
  comp->Draw(buff);
  EXPECT_EQ(buff.RGBAAt(11, 21), (Px{255, 0, 0, 255}));
  comp->DrawOffset(buff, -10, -20);
  EXPECT_EQ(buff.RGBAAt(4, 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(comp->GetDims(), (Dims{6, 6}));
  EXPECT_EQ(comp->GetRGBA(), nullptr);
  EXPECT_EQ(comp->String(), "CompositeR{X(): 1.00, Y(): 1.00, L: 0\nX(): 4.00, Y(): 0.00, L: 0\n}");
  comp->UnDraw();
  EXPECT_EQ(comp->GetLayer(), UndrawnLayer);
  for (const auto& m : comp->Members()) EXPECT_EQ(m->GetLayer(), UndrawnLayer);

  auto copy = std::dynamic_pointer_cast<CompositeR>(comp->Copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Members().empty());
  copy->ShiftX(5);  // shares the position storage
  EXPECT_EQ(comp->GetX(), 15);
}

TEST_F(DrawStackTest, DrawForTimeUndrawsLater) {
  auto r = box(0, 0, 1, 1, kRed);
  DrawForTime(r, 0, 20ms);
  EXPECT_EQ(r->GetLayer(), 0);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (r->GetLayer() != UndrawnLayer && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(r->GetLayer(), UndrawnLayer);
  PreDraw();
  EXPECT_EQ(floor_->Members().size(), 1u);
  frame({0, 0});
  EXPECT_TRUE(floor_->Members().empty());
}

TEST(DrawPolygonTest, NoClipPolygon) {
  EXPECT_TRUE(InDrawPolygon(1, 2, 3, 4));
  EXPECT_EQ(DrawPolygonDim(), std::make_tuple(0, 0, 0, 0));
}

TEST(DebugMapTest, StoresByName) {
  auto r = NewColorBox(1, 1, kRed);
  EXPECT_FALSE(GetDebugRenderable("psight-test").second);
  UpdateDebugMap("psight-test", r);
  auto [got, found] = GetDebugRenderable("psight-test");
  EXPECT_TRUE(found);
  EXPECT_EQ(got, r);
}

}  // namespace
}  // namespace vorn::render
