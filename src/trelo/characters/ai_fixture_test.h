// A headless harness for the enemy machine: a 12 by 12 floor level, the
// supply pool, and a test enemy kind that counts what the machine asks of
// it. Frames are run one at a time by calling enterAI directly, so frame
// counts are exact.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "trelo/characters/ai.h"
#include "trelo/characters/fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/collision/tree.h"

namespace trelo::characters {

class TestEnemy : public AI, public Human, public Enemy {
 public:
  vorn::collision::SpacePtr FootCheck() override {
    if (auto s = forcedHit.load()) return s;
    return Character::FootCheck();
  }
  AI& GetAI() override { return *this; }
  void HitPatrolPoint() override {
    hitAt = {X(), Y()};
    hits.fetch_add(1);
  }
  void Look() override { looks.fetch_add(1); }
  void ReactToPlayer() override { reacts.fetch_add(1); }
  // Like the guard: alert mode and a path to the search point.
  void SetAlert() override {
    alerts.fetch_add(1);
    State = AlertState;
    NewAStar(*this);
  }
  void SetCaution() override { State = CautionState; }
  void SetNormal() override { State = PatrollingState; }
  void ShiftDelta() override { Character::ShiftDelta(); }

  vorn::event::CID id;
  // When set, FootCheck reports this space whatever the foot touches (a
  // kind with a foot test of its own, like the orb's).
  std::atomic<vorn::collision::SpacePtr> forcedHit;
  // The position at the last HitPatrolPoint (frame handler's task only).
  std::pair<double, double> hitAt;
  std::atomic<int> hits{0};
  std::atomic<int> looks{0};
  std::atomic<int> reacts{0};
  std::atomic<int> alerts{0};
};

class AITest : public CharacterTest {
 protected:
  void SetUp() override {
    CharacterTest::SetUp();
    structure::path::ClearSupply();
    weights = std::make_shared<Weights>(12, std::vector<std::int64_t>(12, 0));
  }
  void TearDown() override {
    structure::path::ClearSupply();
    CharacterTest::TearDown();
  }

  // A patrolling enemy at (x, y) with the given route, speed (1, 1).
  std::shared_ptr<TestEnemy> newEnemy(double x, double y, std::vector<Point> route) {
    auto e = std::make_shared<TestEnemy>();
    e->id = e->Init();
    static_cast<AI&>(*e) = NewAI(e->id);
    static_cast<Human&>(*e) = NewHuman(testPictures(), "p0", *e);
    e->SetPos(x, y);
    e->PatrolPoints = std::move(route);
    e->LevelWeights = weights;
    e->State = PatrollingState;
    return e;
  }

  // A wall of w by h at (x, y), filed in the world tree.
  static vorn::collision::SpacePtr wall(double x, double y, double w, double h) {
    auto s = vorn::collision::NewLabeledSpace(x, y, w, h, class_::WallLabel);
    vorn::collision::Add(s);
    return s;
  }

  static void frame(const TestEnemy& e) { enterAI(e.id, {}); }
  static void frames(const TestEnemy& e, int n) {
    for (int i = 0; i < n; ++i) frame(e);
  }

  std::shared_ptr<Weights> weights;
};

}  // namespace trelo::characters
