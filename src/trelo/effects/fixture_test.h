// The fixture the package's tests share: a fresh bus, entity list, world
// tree and draw stack, a seeded generator, and frames driven by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "task/spawn.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/particle/particle.h"
#include "vorn/render/particle/source.h"

namespace trelo::effects {

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, [] { task::Spawn(vorn::event::ResolvePending); });
  }
  void SetUp() override {
    vorn::event::ResetBus();
    vorn::event::ResetEntities();
    vorn::collision::DefTree()->Clear();
    vorn::render::SetDrawStack(
        {vorn::render::NewHeap(false), vorn::render::NewHeap(false), vorn::render::NewHeap(false)});
    vorn::alg::Seed(1);
  }
  void TearDown() override { vorn::collision::DefTree()->Clear(); }

  // One logic frame: returns when every "EnterFrame" handler has.
  static void frame() { vorn::event::CurrentBus()->TriggerBack("EnterFrame")->Recv(); }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static std::shared_ptr<vorn::render::particle::Source> start(
      const std::shared_ptr<vorn::render::particle::Generator>& g) {
    auto src = g->Generate(2);
    vorn::event::Settle();
    return src;
  }
};

// An entity with an id and nothing else.
struct Plain : vorn::event::Entity {
  vorn::event::CID Init() override { return id = vorn::event::NextID(shared_from_this()); }
  vorn::event::CID id;
};

}  // namespace trelo::effects
