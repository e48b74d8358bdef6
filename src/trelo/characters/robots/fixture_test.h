// What the robots' tests share: the game's archive behind the file hooks (the
// robots' sheets and the effects' pictures load from it), a recorder of
// laser lines and events, a target that stands for the player, and helpers
// that run frames one at a time so that frame counts are exact.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "trelo/characters/ai.h"
#include "trelo/characters/fixture_test.h"
#include "trelo/characters/robots/orb.h"
#include "trelo/characters/robots/roomba.h"
#include "trelo/characters/robots/trashcan.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/packaged.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"

namespace trelo::characters::robots {

using tools::firearms::testing::Recorder;

// Stands for the player (or anything the robots hurt): a registered entity
// with health that counts the hurts it is offered, and a space of its own.
class Target : public vorn::event::Entity, public Healthy {
 public:
  vorn::event::CID Init() override { return vorn::event::NextID(shared_from_this()); }
  bool Hurt(std::int64_t damage) override {
    hurts.fetch_add(1);
    return Healthy::Hurt(damage);
  }

  vorn::event::CID id;
  vorn::collision::SpacePtr space;
  std::atomic<int> hurts{0};
};

// A target with a w by h space of label l at (x, y), filed in the world tree.
inline std::shared_ptr<Target> newTarget(double x, double y, double w, double h,
                                         Label l = class_::PlayerLabel) {
  auto t = std::make_shared<Target>();
  t->id = t->Init();
  t->SetHealth(100);
  t->SetInvulnMs(100);
  t->space = vorn::collision::NewFullSpace(x, y, w, h, l, t->id);
  vorn::collision::Add(t->space);
  return t;
}

// A plain box of label l, filed in the world tree.
inline vorn::collision::SpacePtr box(double x, double y, double w, double h, Label l) {
  auto s = vorn::collision::NewLabeledSpace(x, y, w, h, l);
  vorn::collision::Add(s);
  return s;
}

class RobotTest : public CharacterTest {
 protected:
  static void SetUpTestSuite() {
    CharacterTest::SetUpTestSuite();
    vorn::fileutil::BindataFn = packaged::Asset;
    vorn::fileutil::BindataDir = packaged::AssetDir;
  }
  void SetUp() override {
    CharacterTest::SetUp();
    clearLines();
    SetLaserDraw([st = lines_](const LaserLine& l) {
      std::lock_guard g(st->mu);
      st->got.push_back(l);
    });
  }
  void TearDown() override {
    SetLaserDraw(nullptr);
    CharacterTest::TearDown();
  }

  std::vector<LaserLine> lines() const {
    std::lock_guard g(lines_->mu);
    return lines_->got;
  }
  void clearLines() {
    std::lock_guard g(lines_->mu);
    lines_->got.clear();
  }

  // One frame of an enemy robot's machine, run here.
  static void frame(const AI& ai) { enterAI(ai.id, {}); }
  static void frames(const AI& ai, int n) {
    for (int i = 0; i < n; ++i) frame(ai);
  }

  Recorder rec;

 private:
  struct lineState {
    std::mutex mu;
    std::vector<LaserLine> got;
  };
  std::shared_ptr<lineState> lines_ = std::make_shared<lineState>();
};

}  // namespace trelo::characters::robots
