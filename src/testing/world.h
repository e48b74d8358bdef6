// A fixture for tests that build things in the world: a fresh bus and entity
// list (BusFixture), an empty world tree and a draw stack of three world
// heaps, the tree emptied again after each test.
#pragma once

#include "testing/bus.h"
#include "vorn/collision/tree.h"
#include "vorn/render/drawstack.h"

namespace testing_support {

class WorldFixture : public BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    vorn::collision::DefTree()->Clear();
    vorn::render::SetDrawStack(
        {vorn::render::NewHeap(false), vorn::render::NewHeap(false), vorn::render::NewHeap(false)});
  }
  void TearDown() override { vorn::collision::DefTree()->Clear(); }
};

}  // namespace testing_support
