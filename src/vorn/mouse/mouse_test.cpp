// test-label: concurrency
#include "vorn/mouse/mouse.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "task/spawn.h"
#include "testing/bus.h"
#include "testing/poll.h"
#include "vorn/event/bus.h"

using namespace std::chrono_literals;

namespace vorn::mouse {
namespace {

using testing_support::Eventually;

// Embeds CollisionPhase, so the dynamic_cast in the phase handler finds a record. Init registers
// the entity and returns its id.
struct Button : event::Entity, CollisionPhase {
  event::CID Init() override { return event::NextID(shared_from_this()); }
};

// Events an entity received: "name@cid" and the payload.
struct Received {
  std::mutex mu;
  std::vector<std::string> names;
  std::vector<Event> payloads;
  // Each bound handler records "name@id" together with its payload, which must hold an Event;
  // any_cast throws otherwise.
  void bind(event::CID id, const std::string& name) {
    id.Bind(
        [this, name](event::CID cid, const std::any& p) {
          std::lock_guard l(mu);
          names.push_back(name + "@" + cid.String());
          payloads.push_back(std::any_cast<Event>(p));
          return std::int64_t{0};
        },
        name);
  }
  std::size_t size() {
    std::lock_guard l(mu);
    return names.size();
  }
};

class MouseTest : public testing_support::BusFixture {
 protected:
  // Clears the shared mouse tree and the last event, so each test starts with no spaces and an
  // all-zero event.
  void SetUp() override {
    BusFixture::SetUp();
    DefTree()->Clear();
    SetLastMouseEvent(Event{});
  }
  // Triggers "EnterFrame" on the bus and waits on the channel that TriggerBack returns.
  static void frame() { event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv(); }
};

TEST_F(MouseTest, LastMouseEventStartsZeroAndIsReplacedWhole) {
  EXPECT_EQ(LastMouseEvent().X, 0);
  EXPECT_EQ(LastMouseEvent().Button, "");
  SetLastMouseEvent(Event{3, 4, "Left", "MousePress"});
  auto e = LastMouseEvent();
  EXPECT_EQ(e.X, 3);
  EXPECT_EQ(e.EventName, "MousePress");
  auto probe = e.ToSpace();
  EXPECT_EQ(probe->GetPos(), (std::pair<double, double>{3, 4}));
  EXPECT_NEAR(probe->GetW(), 0.1, 1e-12);
  EXPECT_EQ(probe->GetLabel(), -1);
  EXPECT_EQ(probe->GetCID(), 0);
}

TEST_F(MouseTest, PropagateReachesEverySpaceUnderThePointer) {
  auto a = std::make_shared<Button>(), b = std::make_shared<Button>();
  const auto ida = a->Init(), idb = b->Init();
  Received got;
  got.bind(ida, "MousePressOn");
  got.bind(idb, "MousePressOn");
  Add(collision::NewSpace(0, 0, 20, 20, ida));
  Add(collision::NewSpace(5, 5, 20, 20, idb));
  event::Settle();

  // (30,30) lies outside both a's space (0,0)-(20,20) and b's space (5,5)-(25,25), so this press
  // must reach nobody.
  Propagate("MousePressOn", Event{30, 30, "Left", "MousePress"});
  // (2,2) lies only in a's space, so this press is expected as the first received name, on a.
  Propagate("MousePressOn", Event{2, 2, "Left", "MousePress"});
  ASSERT_TRUE(Eventually([&] { return got.size() >= 1; }));
  // (10,10) lies in both spaces, so a and b each receive it once, in either order.
  Propagate("MousePressOn", Event{10, 10, "Right", "MousePress"});
  ASSERT_TRUE(Eventually([&] { return got.size() >= 3; }));
  // A marker press, made after every other: once it arrived, nothing else did.
  Propagate("MousePressOn", Event{1, 1, "Marker", "MousePress"});
  ASSERT_TRUE(Eventually([&] { return got.size() >= 4; }));
  std::lock_guard l(got.mu);
  ASSERT_EQ(got.names.size(), 4u) << "a pointer outside every space reaches nobody";
  EXPECT_EQ(got.payloads[3].Button, "Marker");
  // a's id prints as "1".
  EXPECT_EQ(got.names[0], "MousePressOn@1");
  // Two overlapping spaces under the pointer: both entities, each once.
  EXPECT_EQ((std::multiset<std::string>{got.names[1], got.names[2]}),
            (std::multiset<std::string>{"MousePressOn@1", "MousePressOn@2"}));
  EXPECT_EQ(got.payloads[0].X, 2);
  EXPECT_EQ(got.payloads[2].Button, "Right");
}

TEST_F(MouseTest, PhaseStartsAndStopsOnceAndNeedsTheWholeProbeInside) {
  auto btn = std::make_shared<Button>();
  const auto id = btn->Init();
  auto s = collision::NewSpace(0, 0, 20, 20, id);
  Received got;
  got.bind(id, "MouseCollisionStart");
  got.bind(id, "MouseCollisionStop");
  got.bind(id, "EdgeOn");
  ASSERT_TRUE(PhaseCollision(s).has_value());
  Add(s);
  event::Settle();

  // A probe starting at 19.95 is 0.1 wide and reaches 20.05, past the space's right edge at 20.
  // "EdgeOn" arrives, but no "MouseCollisionStart" does.
  SetLastMouseEvent(Event{19.95f, 10, "", "MouseMove"});
  Propagate("EdgeOn", LastMouseEvent());  // the probe intersects the space...
  frame();                                // ...but is not wholly inside it
  ASSERT_TRUE(Eventually([&] { return got.size() >= 1; }));

  // Two frames inside must give one "MouseCollisionStart"; the second frame sees no change.
  SetLastMouseEvent(Event{10, 10, "", "MouseMove"});
  frame();
  frame();
  ASSERT_TRUE(Eventually([&] { return got.size() >= 2; }));
  // Moving to (50,50) must give one "MouseCollisionStop" over two frames.
  SetLastMouseEvent(Event{50, 50, "", "MouseMove"});
  frame();
  frame();
  ASSERT_TRUE(Eventually([&] { return got.size() >= 3; }));
  // A marker triggered after the last frame: once it arrived, no second
  // start or stop is still on its way.
  got.bind(id, "Marker");
  event::Settle();
  id.Trigger("Marker", std::any(Event{}));
  ASSERT_TRUE(Eventually([&] { return got.size() >= 4; }));
  std::lock_guard l(got.mu);
  const std::string cid = id.String();
  EXPECT_EQ(got.names, (std::vector<std::string>{"EdgeOn@" + cid, "MouseCollisionStart@" + cid,
                                                 "MouseCollisionStop@" + cid, "Marker@" + cid}));
  // Each start and stop carries the event that was current on its frame.
  EXPECT_EQ(got.payloads[1].X, 10);
  EXPECT_EQ(got.payloads[2].X, 50);
}

TEST_F(MouseTest, PhaseNeedsTheRecord) {
  // Entity 42 was never registered here, so no CollisionPhase record is found.
  auto r = PhaseCollision(collision::NewSpace(0, 0, 1, 1, 42));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "This space's entity does not implement collisionPhase");
}

TEST_F(MouseTest, TreeOperations) {
  auto s = collision::NewUnassignedSpace(0, 0, 5, 5);
  // The space was never passed to Add, yet the test expects UpdateSpace to make it findable at its
  // new place.
  ASSERT_TRUE(mouse::UpdateSpace(1, 1, 5, 5, s).has_value());
  EXPECT_EQ(mouse::Hits(collision::NewUnassignedSpace(2, 2, 1, 1)),
            std::vector<collision::SpacePtr>{s});
  // A null space makes UpdateSpace fail.
  EXPECT_FALSE(mouse::UpdateSpace(1, 1, 5, 5, nullptr).has_value());
  mouse::Remove(s);
  EXPECT_TRUE(mouse::Hits(collision::NewUnassignedSpace(2, 2, 1, 1)).empty());
  // The mouse tree is separate from the general collision tree.
  EXPECT_NE(DefTree(), collision::DefTree());
}

}  // namespace
}  // namespace vorn::mouse
