// Test scaffolding over the packaged assets.
//
// A fixture for tests of the game's screens and panels: a fresh bus
// (BusFixture), images and fonts read from the packaged assets, no mouse
// regions left from an earlier test, and the game's draw stack of three
// world heaps under one screen heap.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "testing/bus.h"
#include "trelo/packaged/packaged.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/loader.h"

namespace testing_support {

// Plugs the archive into the file hooks, as the game's start-up does, and
// batch-loads its images; once per process.
inline void LoadPackagedImages() {
  static std::once_flag once;
  std::call_once(once, [] {
    vorn::fileutil::BindataFn = trelo::packaged::Asset;
    vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
    auto loaded = vorn::render::BatchLoad(vorn::render::ImageDir());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().Text();
  });
}

class PackagedUIFixture : public BusFixture {
 protected:
  static void SetUpTestSuite() {
    BusFixture::SetUpTestSuite();
    vorn::fileutil::BindataFn = trelo::packaged::Asset;
    vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  }
  void SetUp() override {
    BusFixture::SetUp();
    vorn::mouse::DefTree()->Clear();
    vorn::render::SetDrawStack({vorn::render::NewHeap(false), vorn::render::NewHeap(false),
                                vorn::render::NewHeap(false), vorn::render::NewHeap(true)});
  }
};

}  // namespace testing_support
