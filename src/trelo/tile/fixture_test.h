// The fixture the package's tests share: the game's images batch-loaded
// from the embedded archive and the catalogue built once per process, then
// a fresh bus, entity list, world tree and draw stack for every test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "testing/world.h"
#include "trelo/packaged/test_support.h"
#include "trelo/tile/catalogue.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/loader.h"

namespace trelo::tile {

using testing_support::LoadPackagedImages;

class TileTest : public testing_support::WorldFixture {
 protected:
  static void SetUpTestSuite() {
    WorldFixture::SetUpTestSuite();
    LoadPackagedImages();
    InitTiles();
  }
  void SetUp() override {
    WorldFixture::SetUp();
    vorn::alg::Seed(1);
  }
};

}  // namespace trelo::tile
