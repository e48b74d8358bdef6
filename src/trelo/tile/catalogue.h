// The tile catalogue: what every tile id looks like in each climate.
//
//   tile::InitTiles();                                  // once, after the batch load
//   auto floor = tile::ParseTileRenderable(tile::ForestClimate, tile::FloorTileID);
//   floor->SetPos(32, 48);                              // a copy of its own
//
// spriteNames and particleFuncMap exist from program start. The catalogued
// renderables are built by the first InitTiles from the images the batch
// load cached, and never change afterwards; every lookup hands out a fresh
// Copy that a tile may move, switch, tint and animate on its own.
//
// An image the catalogue cannot load, or a sheet with fewer frames than it
// reads, is logged at error level and leaves the ids made from it without
// a renderable; the other ids are built as usual.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "trelo/effects/recipes.h"
#include "trelo/tile/tile.h"
#include "vorn/render/renderable.h"

namespace trelo::tile {

// Image names per climate: the sheets of ids 2, 3, 5, 6 and 50 and the whole
// images of ids 12, 18, 19, 20 and 22, each "<folder>/<file>" below the image
// folder.
extern const std::map<Climate, std::map<ID, std::string>> spriteNames;

// The spout recipe of each producer id (13 water, 14 oil, 15 trelo, 16 fire).
extern const std::map<ID, effects::Spout> particleFuncMap;

// The catalogued renderables: [climate][id] for the ids below
// FakePartTileIDOffset; null where an id has none.
using TileRenderables =
    std::array<std::array<std::shared_ptr<vorn::render::Modifiable>, FakePartTileIDOffset>,
               ClimateCount>;

// Builds the catalogue for the three climates; only the first call in the
// process does anything (a call made while the first runs waits for it).
void InitTiles();
// What InitTiles builds, made anew from the cached images and handed back
// rather than installed (for measuring the build).
TileRenderables buildTileRenderables();

// A fresh Copy of the catalogued renderable of (c, id); null before
// InitTiles and for ids without one.
std::shared_ptr<vorn::render::Modifiable> ParseTileRenderable(Climate c, ID id);
// As ParseTileRenderable, but null for the encoder ids 27 to 30.
std::shared_ptr<vorn::render::Modifiable> ParseBasicTileRenderable(Climate c, ID id);

// The catalogued renderable itself (not a copy), or null; read it, never
// change it.
std::shared_ptr<const vorn::render::Modifiable> tileRenderable(Climate c, ID id);

}  // namespace trelo::tile
