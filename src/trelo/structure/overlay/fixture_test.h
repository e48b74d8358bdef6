// The fixture the overlay's tests share: an empty bus, entity list and
// world tree, a seeded generator, a 640 by 480 view at (0, 0), and levels
// made of plain tiles.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "testing/bus.h"
#include "trelo/structure/overlay/overlay.h"
#include "trelo/tile/kinds.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/primitives.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace trelo::structure::overlay {

// A tile of a given id with a picture (floor, wall) or without (id 0).
class testTile : public tile::Basic {
 public:
  explicit testTile(tile::ID id) {
    setID(id);
    if (id != tile::NoTileID) setR(vorn::render::EmptyRenderable());
  }
};

using Ground = std::vector<std::vector<tile::TilePtr>>;

// A w by h ground layer whose cell (x, y) holds a tile of id(x, y).
inline Ground makeGround(std::int64_t w, std::int64_t h,
                         const std::function<tile::ID(std::int64_t, std::int64_t)>& id) {
  Ground g(static_cast<std::size_t>(w));
  for (std::int64_t x = 0; x < w; ++x) {
    for (std::int64_t y = 0; y < h; ++y) g[x].push_back(std::make_shared<testTile>(id(x, y)));
  }
  return g;
}

// All floor.
inline Ground floorGround(std::int64_t w, std::int64_t h) {
  return makeGround(w, h, [](std::int64_t, std::int64_t) { return tile::FloorTileID; });
}

class OverlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::StartBusWorker(); }
  void SetUp() override {
    vorn::event::ResetBus();
    vorn::event::ResetEntities();
    vorn::collision::DefTree()->Clear();
    vorn::alg::Seed(1);
    vorn::ScreenWidth = 640;
    vorn::ScreenHeight = 480;
    vorn::ViewPos.Store({0, 0});
  }
  void TearDown() override { vorn::collision::DefTree()->Clear(); }

  // An assigned overlay over g.
  static std::shared_ptr<Overlay> made(const Ground& g) {
    auto ov = New(static_cast<std::int64_t>(g.size()),
                  g.empty() ? 0 : static_cast<std::int64_t>(g[0].size()));
    ov->AssignActive(g);
    return ov;
  }
  static void paintEvent(Overlay& ov, std::int64_t x, std::int64_t y, std::int64_t size,
                         std::int64_t label) {
    ov.update(ov.CID, std::vector<std::int64_t>{x, y, size, label});
  }
  // Pixels of cell (cx, cy) that are not (0, 0, 0, 0).
  static int paintedIn(const Overlay& ov, std::int64_t cx, std::int64_t cy) {
    int n = 0;
    for (std::int64_t x = 16 * cx; x < 16 * cx + 16; ++x) {
      for (std::int64_t y = 16 * cy; y < 16 * cy + 16; ++y) {
        if (ov.PixelAt(x, y) != RGBA{0, 0, 0, 0}) ++n;
      }
    }
    return n;
  }
};

}  // namespace trelo::structure::overlay
