// What the guard's tests share: the enemy harness (a 12 by 12 floor level,
// the supply pool, delayed calls on a test clock), the game's archive behind
// the file hooks so that the guard's sheet loads, the guard's wall clock on
// the fake clock, and a recorder of global events.
#pragma once

#include <any>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/clock.h"
#include "testing/events.h"
#include "testing/poll.h"
#include "trelo/characters/ai_fixture_test.h"
#include "trelo/characters/guard/goon.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/packaged.h"
#include "trelo/tools/devices/device.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/clock.h"

namespace trelo::characters::guard {

using testing_support::GlobalRecorder;

class GoonTest : public AITest {
 protected:
  static void SetUpTestSuite() {
    AITest::SetUpTestSuite();
    vorn::fileutil::BindataFn = packaged::Asset;
    vorn::fileutil::BindataDir = packaged::AssetDir;
  }
  void SetUp() override {
    AITest::SetUp();
    testing_support::SetFakeTime(std::chrono::seconds(1000));
    SetNow(testing_support::FakeNow);
    vorn::render::SetNowFunc(testing_support::FakeNow);
    tools::devices::IR_IN_USE = false;
  }
  void TearDown() override {
    SetNow(nullptr);
    vorn::render::SetNowFunc(nullptr);
    tools::devices::IR_IN_USE = false;
    AITest::TearDown();
  }

  // A guard at (x, y) patrolling the route (its own tile when empty).
  std::shared_ptr<Goon> goon(double x, double y, std::vector<Point> route = {}) {
    auto g = NewGoon();
    const auto lock = g->Lock();
    std::lock_guard l(*lock);
    g->SetPos(x, y);
    if (route.empty())
      route.push_back({vorn::alg::TruncToInt64(x / 16), vorn::alg::TruncToInt64(y / 16)});
    g->PatrolPoints = std::move(route);
    g->LevelWeights = weights;
    g->State = PatrollingState;
    return g;
  }

  // A player body of 16 by 32 whose top left is (x, y).
  static vorn::collision::SpacePtr player(double x, double y, double w = 16, double h = 32) {
    auto s = vorn::collision::NewLabeledSpace(x, y, w, h, class_::PlayerLabel);
    vorn::collision::Add(s);
    return s;
  }
  static vorn::collision::SpacePtr zone(double x, double y, double w, double h, Label l) {
    auto s = vorn::collision::NewLabeledSpace(x, y, w, h, l);
    vorn::collision::Add(s);
    return s;
  }

  static void frame(const Goon& g) { enterAI(g.Status->ID(), {}); }
  static void frames(const Goon& g, int n) {
    for (int i = 0; i < n; ++i) frame(g);
  }

  GlobalRecorder rec;
};

}  // namespace trelo::characters::guard
