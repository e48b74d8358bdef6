// Test fixture shared by the particle tests: a fresh bus, an empty world
// tree, a three-level draw stack and a seeded generator; frame() runs one
// "EnterFrame" and waits for every handler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/bus.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"

namespace vorn::render::particle {

// The draw-stack level the tests' particles are drawn on.
inline constexpr std::int64_t kLevel = 2;

class ParticleFixture : public testing_support::BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    collision::DefTree()->Clear();
    SetDrawStack({NewHeap(false), NewHeap(false), NewHeap(false)});
    alg::Seed(1);
  }
  void TearDown() override { collision::DefTree()->Clear(); }

  static void frame() { event::CurrentBus()->TriggerBack("EnterFrame")->Recv(); }
};

}  // namespace vorn::render::particle
