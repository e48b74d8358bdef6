// test-label: concurrency
#include "vorn/collision/reactions.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "task/spawn.h"
#include "testing/bus.h"
#include "testing/poll.h"
#include "vorn/event/bus.h"
#include "vorn/physics/vector.h"

using namespace std::chrono_literals;

namespace vorn::collision {
namespace {

using testing_support::Eventually;

// Embeds both records, so Attach and PhaseCollision accept its id.
struct Mover : event::Entity, AttachSpace, Phase {
  event::CID Init() override { return event::NextID(shared_from_this()); }
};

// Labels delivered with "CollisionStart" / "CollisionStop".
struct Touches {
  std::mutex mu;
  std::vector<Label> starts, stops;
  // Appends under mu, since the test reads the lists while the handlers run.
  void bind(event::CID id) {
    id.Bind(
        [this](event::CID, const std::any& p) {
          std::lock_guard l(mu);
          starts.push_back(std::any_cast<Label>(p));
          return std::int64_t{0};
        },
        "CollisionStart");
    id.Bind(
        [this](event::CID, const std::any& p) {
          std::lock_guard l(mu);
          stops.push_back(std::any_cast<Label>(p));
          return std::int64_t{0};
        },
        "CollisionStop");
  }
  std::pair<std::size_t, std::size_t> counts() {
    std::lock_guard l(mu);
    return {starts.size(), stops.size()};
  }
};

class ReactionsTest : public testing_support::BusFixture {
 protected:
  // The package forms used here read and write DefTree, so each test starts with it empty.
  void SetUp() override {
    BusFixture::SetUp();
    DefTree()->Clear();
  }
  // Triggers one "EnterFrame" and waits on the returned channel before the test goes on.
  static void frame() { event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv(); }
};

TEST_F(ReactionsTest, AttachFollowsTheVectorAfterOtherHandlers) {
  auto m = std::make_shared<Mover>();
  const auto id = m->Init();
  auto s = NewSpace(0, 0, 5, 6, id);
  auto pos = physics::NewVector(10, 20);
  ASSERT_TRUE(Attach(pos, s, 5).has_value());
  // A default-priority handler moves the position in the same frame.
  event::GlobalBind(
      [pos](event::CID, const std::any&) mutable {
        pos.ShiftX(1);
        return std::int64_t{0};
      },
      "EnterFrame");
  event::Settle();
  frame();
  // The default-priority handler shifts pos (10, 20) to (11, 20) before the attach handler runs at
  // -1. Offset 5 then gives x 16, and y keeps offset 0.
  EXPECT_EQ(s->GetPos(), (std::pair<double, double>{16, 20}));
  EXPECT_EQ(s->GetW(), 5);
  // A 1 by 1 box at (17, 21) lies inside s's new box, x 16 to 21 and y 20 to 26, so DefTree
  // reports s.
  EXPECT_EQ(Hits(NewUnassignedSpace(17, 21, 1, 1)), std::vector<SpacePtr>{s});
}

TEST_F(ReactionsTest, AttachedSpaceAtItsTargetIsNotRefiled) {
  auto m = std::make_shared<Mover>();
  const auto id = m->Init();
  auto s = NewSpace(0, 0, 5, 5, id);
  ASSERT_TRUE(Attach(physics::NewVector(3, 4), s, 1, 2).has_value());
  event::Settle();
  frame();
  // This is (3, 4) plus offsets (1, 2).
  EXPECT_EQ(s->GetPos(), (std::pair<double, double>{4, 6}));
  const auto box = s->Location();
  frame();
  frame();
  // Same pointer: the box object was never replaced.
  EXPECT_EQ(s->Location(), box) << "no UpdateSpace once the target is reached";
}

TEST_F(ReactionsTest, AttachAndPhaseNeedTheirRecords) {
  auto p = std::make_shared<testing_support::PlainEntity>();
  const auto id = p->Init();
  // An entity without either record, an id the test never registered, and the unassigned id 0 all
  // fail both calls.
  for (const auto& s :
       {NewSpace(0, 0, 1, 1, id), NewSpace(0, 0, 1, 1, 99), NewUnassignedSpace(0, 0, 1, 1)}) {
    auto a = Attach(physics::NewVector(0, 0), s);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().Text(), "This space's entity is not composed of AttachSpace");
    auto ph = PhaseCollision(s);
    ASSERT_FALSE(ph.has_value());
    EXPECT_EQ(ph.error().Text(), "This space's entity does not implement collisionPhase");
  }
}

TEST_F(ReactionsTest, PhaseStartsAndStopsOncePerLabel) {
  auto tree = *NewTree();
  auto m = std::make_shared<Mover>();
  const auto id = m->Init();
  auto s = NewSpace(0, 0, 10, 10, id);
  tree->Add(s);
  Touches got;
  got.bind(id);
  ASSERT_TRUE(PhaseCollision(s, tree).has_value());
  event::Settle();

  // Both label-8 spaces lie inside s's box, x and y 0 to 10.
  auto floorA = NewLabeledSpace(2, 2, 2, 2, 8), floorB = NewLabeledSpace(5, 5, 2, 2, 8);
  tree->Add(floorA, floorB);
  frame();  // two floor spaces newly touched: two starts
  frame();  // still touched: nothing
  // Polled, since the test does not rely on the triggered handlers having run by the time frame
  // returns.
  ASSERT_TRUE(Eventually([&] { return got.counts().first >= 2; }));
  tree->Remove(floorA, floorB);
  frame();  // both gone: one stop
  frame();
  ASSERT_TRUE(Eventually([&] { return got.counts().second >= 1; }));
  // Leaves time for any extra start or stop to arrive before the exact lists are checked.
  std::this_thread::sleep_for(50ms);
  std::lock_guard l(got.mu);
  // Two starts because both floors were new in the same frame; one stop because last frame's set
  // held label 8 once.
  EXPECT_EQ(got.starts, (std::vector<Label>{8, 8}));
  EXPECT_EQ(got.stops, (std::vector<Label>{8}));
}

TEST_F(ReactionsTest, CallOnHitsRunsOneHandlerPerTouchAndReports) {
  // The channel form and the form that runs on the calling task.
  for (const bool onCaller : {false, true}) {
    SCOPED_TRACE(onCaller ? "RunOnHits" : "CallOnHits");
    DefTree()->Clear();
    // The reacting space is not added to DefTree; its box, x and y 100 to 110, serves only as the
    // query.
    auto rs = NewReactiveSpace(NewLabeledSpace(100, 100, 10, 10, 0), {});
    const auto call = [&] { return onCaller ? rs->RunOnHits() : *rs->CallOnHits()->Recv(); };
    std::atomic<int> runs{0};
    rs->Add(2, [&](const SpacePtr& self, const SpacePtr& hit) {
      EXPECT_EQ(self, rs->GetSpace());
      EXPECT_EQ(hit->GetLabel(), 2);
      runs.fetch_add(1);
    });
    EXPECT_FALSE(call()) << "touching nothing";

    Add(NewLabeledSpace(101, 101, 2, 2, 1), NewLabeledSpace(103, 103, 2, 2, 2),
        NewLabeledSpace(105, 105, 2, 2, 3));
    EXPECT_TRUE(call());
    // Of labels 1, 2 and 3 only label 2 has a handler, so it runs once.
    EXPECT_EQ(runs.load(), 1);

    // Handlers of one call run at the same time: each waits for the others.
    Add(NewLabeledSpace(107, 107, 2, 2, 2), NewLabeledSpace(108, 101, 2, 2, 2));
    std::atomic<int> arrived{0};
    // Replaces the label-2 handler. Three label-2 spaces are now touched, and each call waits
    // until all three have arrived, which only happens when they run at once.
    rs->Add(2, [&](const SpacePtr&, const SpacePtr&) {
      arrived.fetch_add(1);
      EXPECT_TRUE(Eventually([&] { return arrived.load() >= 3; }));
    });
    EXPECT_TRUE(call());
    EXPECT_EQ(arrived.load(), 3);
  }
}

TEST_F(ReactionsTest, OnIDsPassesBothEntityIds) {
  std::int64_t a = 0, b = 0;
  auto h = OnIDs([&](std::int64_t x, std::int64_t y) {
    a = x;
    b = y;
  });
  h(NewSpace(0, 0, 1, 1, 4), NewSpace(0, 0, 1, 1, 9));
  // NewSpace's ids 4 and 9 arrive in order: the reacting space's first, then the touched one's.
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 9);
}

}  // namespace
}  // namespace vorn::collision
