// test-label: concurrency
#include "trelo/ui/ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/bus.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"

namespace trelo::ui {
namespace {

namespace render = vorn::render;
namespace event = vorn::event;
namespace collision = vorn::collision;

class UITest : public testing_support::BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    vorn::mouse::DefTree()->Clear();
    render::SetDrawStack({render::NewCompositeR(), render::NewCompositeR(), render::NewHeap(false),
                          render::NewHeap(true)});
    render::PreDraw();
  }

  // The items a heap level holds after the queued additions are taken in.
  static std::size_t heapLen(std::int64_t level) {
    render::PreDraw();
    auto h =
        std::dynamic_pointer_cast<render::RenderableHeap>(render::GlobalDrawStack()->Level(level));
    return h ? h->Len() : 0;
  }

  // The spaces of the mouse tree under the point (x, y), as (x, y, w, h).
  static std::vector<std::vector<double>> mouseSpacesAt(double x, double y) {
    std::vector<std::vector<double>> out;
    for (const auto& s : vorn::mouse::Hits(collision::NewUnassignedSpace(x, y, 0.1, 0.1))) {
      out.push_back({s->GetX(), s->GetY(), s->GetW(), s->GetH()});
    }
    return out;
  }

  // Triggers "EnterFrame" and waits until its handlers returned and the
  // bindings they removed are gone.
  static void frame() {
    event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
    event::Settle();
  }
};

TEST_F(UITest, DrawingHelpersPickTheLevel) {
  auto a = render::NewColorBox(4, 4, render::Color::RGBA(1, 2, 3, 255));
  auto b = render::NewColorBox(4, 4, render::Color::RGBA(1, 2, 3, 255));
  auto c = render::NewColorBox(4, 4, render::Color::RGBA(1, 2, 3, 255));
  StaticDraw(a, 60000);
  EXPECT_EQ(ui::Draw(b, 132), b);
  FloorDraw(c, 7);
  StaticDraw(nullptr, 1);  // skipped
  EXPECT_EQ(a->GetLayer(), 60000);
  EXPECT_EQ(b->GetLayer(), 132);
  EXPECT_EQ(c->GetLayer(), 7);
  EXPECT_EQ(heapLen(ScreenStackLevel), 1u);
  EXPECT_EQ(heapLen(WorldStackLevel), 1u);
  render::PreDraw();
  auto floor = std::dynamic_pointer_cast<render::CompositeR>(
      render::GlobalDrawStack()->Level(FloorStackLevel));
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->Members().size(), 1u);
}

TEST_F(UITest, BoxRegistersFilesItsMouseSpaceAndMoves) {
  auto r = render::NewColorBox(100, 30, render::Color::RGBA(0, 0, 0, 255));
  auto box = NewBox(0, 10, 20, 100, 30, r, 5);
  EXPECT_EQ(box->id, 1);
  EXPECT_EQ(event::CID(1).E().get(), box.get());
  EXPECT_EQ(box->Space->GetCID(), 1);
  EXPECT_EQ(mouseSpacesAt(15, 25), (std::vector<std::vector<double>>{{10, 20, 100, 30}}));
  EXPECT_EQ(r->GetLayer(), 5);
  EXPECT_EQ(heapLen(ScreenStackLevel), 1u);
  EXPECT_EQ(collision::DefTree()->Size(), 0);  // not in the world tree

  box->SetPos(50, 60);
  EXPECT_EQ(mouseSpacesAt(15, 25).size(), 0u);
  EXPECT_EQ(mouseSpacesAt(55, 65), (std::vector<std::vector<double>>{{50, 60, 100, 30}}));
  EXPECT_EQ(r->GetX(), 50);
  EXPECT_EQ(r->GetY(), 60);

  // A box for an existing id registers nothing and may have no renderable.
  auto bare = NewBox(1, 0, 0, 5, 5, nullptr, 3);
  EXPECT_EQ(bare->id, 1);
  EXPECT_EQ(event::HighestID(), 1);
  EXPECT_EQ(heapLen(ScreenStackLevel), 1u);

  // A new mouse space replaces the old one in the mouse tree.
  box->SetMouseSpace(collision::NewSpace(300, 300, 10, 10, box->id));
  EXPECT_EQ(mouseSpacesAt(55, 65).size(), 0u);
  EXPECT_EQ(mouseSpacesAt(305, 305).size(), 1u);
}

TEST_F(UITest, TextBoxLabelFollowsTheBox) {
  auto tb = NewTextBox(0, 0, 0, 200, 40, 10, 12, render::DefFont(), nullptr, 7);
  EXPECT_EQ(tb->id, 1);
  EXPECT_EQ(event::CID(1).E().get(), tb.get());
  ASSERT_NE(tb->Text, nullptr);
  EXPECT_EQ(tb->Text->Current(), "Init");
  EXPECT_EQ(tb->Text->GetLayer(), 8);
  EXPECT_EQ(tb->Text->GetX(), 10);
  EXPECT_EQ(tb->Text->GetY(), 28);
  tb->SetPos(100, 50);
  EXPECT_EQ(tb->Text->GetX(), 110);
  EXPECT_EQ(tb->Text->GetY(), 78);
  EXPECT_EQ(mouseSpacesAt(150, 60), (std::vector<std::vector<double>>{{100, 50, 200, 40}}));
}

TEST_F(UITest, SetRenderableSwapsWhatIsShown) {
  auto first = render::NewColorBox(4, 4, render::Color::RGBA(9, 9, 9, 255));
  auto u = NewUI(0, 30, 40, first, 6);
  EXPECT_EQ(first->GetX(), 30);
  EXPECT_EQ(first->GetLayer(), 6);
  auto second = render::NewColorBox(4, 4, render::Color::RGBA(8, 8, 8, 255));
  u->SetRenderable(second);
  EXPECT_EQ(first->GetLayer(), render::UndrawnLayer);
  EXPECT_EQ(second->GetX(), 30);
  EXPECT_EQ(second->GetY(), 40);
  EXPECT_EQ(second->GetLayer(), 50000);
  u->SetRenderable(nullptr);  // shows nothing, does not fail
  EXPECT_EQ(second->GetLayer(), render::UndrawnLayer);
  u->Draw();
  auto text = NewText(render::DefFont(), "1.2.3+abc", 5, 475, 0);
  EXPECT_EQ(std::dynamic_pointer_cast<render::Text>(text->R)->Current(), "1.2.3+abc");
  auto value = std::make_shared<std::atomic<std::int64_t>>(41);
  auto count = NewIntText(render::DefFont(), value, 5, 5, 0);
  value->store(42);
  EXPECT_EQ(std::dynamic_pointer_cast<render::Text>(count->R)->Current(), "42");
}

// A picture whose draw at the HUD layer stops once, at the point where a
// concurrent change of its element could slip in: it tells the test that it
// is being drawn, then waits until the test lets it go or, when the element's
// lock keeps the other change out, for a short while.
class heldDrawSprite : public render::Sprite {
 public:
  heldDrawSprite()
      : Sprite(0, 0, render::NewColorBox(4, 4, render::Color::RGBA(7, 7, 7, 255))->GetRGBA()) {}

  void SetLayer(std::int64_t l) override {
    if (l == 50000 && !held_.exchange(true)) {
      std::unique_lock g(mu_);
      drawing_ = true;
      cv_.notify_all();
      cv_.wait_for(g, std::chrono::milliseconds(200), [this] { return released_; });
    }
    Sprite::SetLayer(l);
  }
  void WaitDrawing() {
    std::unique_lock g(mu_);
    cv_.wait(g, [this] { return drawing_; });
  }
  void Release() {
    std::lock_guard g(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::atomic<bool> held_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool drawing_ = false;
  bool released_ = false;
};

// One task changes an element while another is drawing it: a new picture
// against a new picture, and a new picture against a redraw of the old one.
// In the end only the element's own picture may be drawn; any other would
// stay on screen for good.
TEST_F(UITest, ConcurrentChangesLeaveOnePictureDrawn) {
  for (const bool redraw : {false, true}) {
    SCOPED_TRACE(redraw ? "new picture against a redraw" : "two new pictures");
    auto before = std::make_shared<heldDrawSprite>();
    auto u = NewUI(0, 30, 40, before, 0);
    auto held = std::make_shared<heldDrawSprite>();
    auto other = render::NewColorBox(4, 4, render::Color::RGBA(3, 3, 3, 255));
    task::WaitGroup wg;
    wg.Add(1);
    if (redraw) {
      task::Spawn([&] {
        u->Draw();  // draws `before`, and stops in its draw
        wg.Done();
      });
      before->WaitDrawing();
      u->SetRenderable(other);
      before->Release();
    } else {
      task::Spawn([&] {
        u->SetRenderable(held);  // stops in the draw of `held`
        wg.Done();
      });
      held->WaitDrawing();
      u->SetRenderable(other);
      held->Release();
    }
    wg.Wait();
    const std::shared_ptr<render::Renderable> shown = u->R;
    EXPECT_EQ(shown->GetLayer(), 50000);
    const std::vector<std::shared_ptr<render::Renderable>> given = {before, held, other};
    for (const auto& r : given) {
      if (r == shown || (redraw && r == held)) continue;  // `held` is not used by a redraw
      EXPECT_EQ(r->GetLayer(), render::UndrawnLayer);
    }
  }
}

TEST_F(UITest, SlideStepsTwoPixelsPerFrame) {
  struct Case {
    double start;
    std::vector<double> want;  // x after each frame
    bool unbound;              // the binding is gone after the last frame
  };
  const std::vector<Case> cases = {
      {90, {92, 94, 96, 98, 100, 100}, true},
      {110, {108, 106, 104, 102, 100, 100}, true},
      {91, {93, 95, 97, 99, 100, 100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SetUp();
    auto u = NewUI(0, c.start, 7, nullptr, 0);
    u->Slide(100);
    event::Settle();
    for (double want : c.want) {
      frame();
      EXPECT_EQ(u->X(), want);
      EXPECT_EQ(u->Y(), 7);
    }
    u->SetPos(50, 7);
    frame();
    EXPECT_EQ(u->X(), c.unbound ? 50 : 52);
  }
}

TEST_F(UITest, SlideOfABoxMovesItsMouseSpace) {
  auto box = NewBox(0, 96, 0, 10, 10, nullptr, 0);
  auto u = NewUI(box->id, 0, 0, nullptr, 0);  // an element slides what its id names
  u->Slide(100);
  event::Settle();
  frame();
  frame();
  EXPECT_EQ(box->X(), 100);
  EXPECT_EQ(mouseSpacesAt(109, 5), (std::vector<std::vector<double>>{{100, 0, 10, 10}}));
  EXPECT_EQ(u->X(), 0);
}

TEST_F(UITest, SlideWithoutAnEntityEnds) {
  auto u = NewUI(5, 0, 0, nullptr, 0);  // id 5 names nothing
  u->Slide(100);
  event::Settle();
  frame();
  frame();
  EXPECT_EQ(u->X(), 0);
}

}  // namespace
}  // namespace trelo::ui
