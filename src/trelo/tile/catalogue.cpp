/*
 * Builds, once per process, a table of renderables indexed by climate and tile id from the images
 * the batch load cached, and hands out copies of its entries. A builder fills one climate's row
 * through a fixed series of steps. Each step stores through put, which logs a missing picture and
 * leaves that slot null, so one bad image only empties the ids made from it. InitTiles publishes
 * the finished table through an atomic pointer under call_once. The lookups read that pointer with
 * acquire ordering and give null before publication or for a climate or id out of range.
 */
#include "trelo/tile/catalogue.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "vorn/dlog/dlog.h"
#include "vorn/physics/vector.h"
#include "vorn/render/animation.h"
#include "vorn/render/compound.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"

namespace trelo::tile {

namespace render = vorn::render;
using render::Color;
using render::Modifiable;
using ModPtr = std::shared_ptr<Modifiable>;

namespace {

// Image names shared by the base and boss climates. Only the keys listed here can be looked up
// through names_.at, so a step asking for another id would throw.
const std::map<ID, std::string> baseNames = {
    {TallDoorTileID, "16x32/talldoor.png"},
    {RightDoorTileID, "tiles/side_door.png"},
    {WallSheetTileID, "tiles/newwall.png"},
    {FloorTileID, "tiles/floor_tiles.png"},
    {CrawlWallSheetTileID, "tiles/crawl_wall_tiles.png"},
    {GrateTileID, "tiles/crawlfloor.png"},
    {DistillerTileID, "32x64/distiller.png"},
    {BossTerminalTileID, "32x32/boss_terminal.png"},
    {BossScreenTileID, "64x32/boss_screen.png"},
    {FlagTileID, "16x16/flag.png"},
};

// Starts from the base names and swaps in forest images for the wall, floor and crawl-wall sheets.
// The other seven names stay the base ones.
std::map<ID, std::string> forestNames() {
  auto names = baseNames;
  names[WallSheetTileID] = "tiles/forestwall.png";
  names[FloorTileID] = "tiles/foresttiles.png";
  names[CrawlWallSheetTileID] = "tiles/crawl_forest_wall tiles.png";
  return names;
}

// Ids 0 to 56 have a slot; FakePartTileIDOffset and above never have one.
constexpr std::size_t kSlots = static_cast<std::size_t>(FakePartTileIDOffset);
using climateEntries = TileRenderables::value_type;
using catalogue = TileRenderables;

// Published once, complete, by InitTiles; lives for the process.
std::atomic<const catalogue*> tileRenderableMap{nullptr};
// Guards the single build done by InitTiles.
std::once_flag initTiles;

bool validClimate(Climate c) {
  return c >= 0 && c < ClimateCount;
}
// Rejects negative ids and ids at or past kSlots before they are used as array indices.
bool validSlot(ID id) {
  return id >= 0 && id < static_cast<ID>(kSlots);
}

// Keeps a null as null instead of calling Copy through it, so a missing source propagates to put
// and gets logged there.
ModPtr copyOf(const ModPtr& m) {
  return m ? m->Copy() : nullptr;
}

// Flips a copy, leaving the source entry unflipped; the mirror test checks that the source still
// differs from its flip.
ModPtr mirrored(const ModPtr& m) {
  if (!m) return nullptr;
  auto c = m->Copy();
  c->Modify({render::FlipX});
  return c;
}

// The door's "open" state; the tests see it as a 1 by 1 picture.
ModPtr empty() {
  return std::dynamic_pointer_cast<Modifiable>(render::EmptyRenderable());
}

// A composite of the members at the offsets; null when a member is.
ModPtr composite(std::vector<ModPtr> members, const std::vector<vorn::physics::Vector>& offsets) {
  // Checking every member first means one missing frame empties the whole composite rather than
  // building it with a hole.
  for (const auto& m : members) {
    if (!m) return nullptr;
  }
  auto c = render::NewComposite(std::move(members));
  // Offsets pair with members by position: the first offset places the first member.
  c->SetOffsets(offsets);
  return c;
}

// A frame sequence; null when a frame is.
ModPtr sequence(std::vector<ModPtr> frames, double fps) {
  for (const auto& f : frames) {
    if (!f) return nullptr;
  }
  auto s = render::NewSequence(std::move(frames), fps);
  // A sequence the renderer refuses is logged with its error and treated like a missing frame.
  if (!s) {
    vorn::dlog::Error(s.error());
    return nullptr;
  }
  return *s;
}

// The frames of one sheet; frame lookups past its end give null (logged by
// the sheet itself).
class sheet {
 public:
  explicit sheet(const std::string& name) : name_(name), s_(render::GetSheet(name)) {}
  ModPtr at(std::int64_t col, std::int64_t row) const {
    // A sheet that failed to load yields null for every frame instead of being indexed.
    if (s_.Empty()) return nullptr;
    return s_.At(col, row);
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  render::SpriteSheet s_;
};

class builder {
 public:
  // names_ refers into the static spriteNames, so it outlives the builder. spriteNames.at throws
  // for a climate it lacks; all three climates are listed.
  builder(Climate c, climateEntries& out) : c_(c), out_(out), names_(spriteNames.at(c)) {}

  // Each step reads back, through get, only ids that it stored itself. Inside a step, a source id
  // must therefore be put before the ids derived from it. The order of the steps relative to one
  // another does not affect the result.
  void build() {
    terminal();
    tallDoor();
    sideDoors();
    colourBoxes();
    floors();
    wholeImages();
    walls();
  }

 private:
  // Stores m under id; a missing m is logged with what it was made from.
  void put(ID id, ModPtr m, const std::string& from) {
    // The slot keeps its default null, which is what the lookups report as "no renderable".
    if (!m) {
      vorn::dlog::Error("Tile", id, "of climate", c_, "has no picture:", from,
                        "is missing or has too few frames");
      return;
    }
    out_[static_cast<std::size_t>(id)] = std::move(m);
  }
  // Null when the id was not stored, for example when its picture was missing.
  const ModPtr& get(ID id) const { return out_[static_cast<std::size_t>(id)]; }

  // Row 0 of the screen sheet is the inactive screen and row 1 the active one. Each screen blinks
  // at 1 frame per second between its frame and that frame's mirror. The screen sits at (6, 4)
  // over the terminal body at (0, 0).
  void terminal() {
    const std::string screens = "16x8/terminal_screen.png";
    const std::string& name = names_.at(BossTerminalTileID);
    const ModPtr term = render::LoadSprite(name);
    const sheet screen(screens);
    auto screenSeq = [&](std::int64_t row) {
      const ModPtr s = screen.at(0, row);
      return sequence({s, mirrored(s)}, 1);
    };
    const std::vector<vorn::physics::Vector> offsets = {vorn::physics::NewVector(6, 4),
                                                        vorn::physics::NewVector(0, 0)};
    const ModPtr active = composite({screenSeq(1), term}, offsets);
    // The inactive composite takes its own copy of the body, so the two states do not hold the
    // same sprite object.
    const ModPtr inactive = composite({screenSeq(0), copyOf(term)}, offsets);
    // Either composite failing leaves the whole terminal id empty, and both image names go into
    // the log line.
    if (!active || !inactive) {
      put(BossTerminalTileID, nullptr, name + " and " + screens);
      return;
    }
    put(BossTerminalTileID,
        render::NewCompound("inactive", {{"inactive", inactive}, {"active", active}}), name);
  }

  // Closed is door frame (0, 0) with the lock at (4, 12). Opening runs closed, half-open frame (1,
  // 0), then empty, at 8 frames per second; closing runs the same frames in reverse. The compound
  // starts in "closing".
  void tallDoor() {
    const std::string lockName = "8x8/door_lock.png";
    const sheet door(names_.at(TallDoorTileID));
    const ModPtr lock = render::LoadSprite(lockName);
    const ModPtr closed =
        composite({copyOf(door.at(0, 0)), lock},
                  {vorn::physics::NewVector(0, 0), vorn::physics::NewVector(4, 12)});
    // The sequences take copies of closed because the original is stored under the "closed" key as
    // well.
    const ModPtr opening = sequence({copyOf(closed), copyOf(door.at(1, 0)), empty()}, 8);
    const ModPtr closing = sequence({empty(), copyOf(door.at(1, 0)), copyOf(closed)}, 8);
    if (!closed || !opening || !closing) {
      put(TallDoorTileID, nullptr, door.name() + " and " + lockName);
      return;
    }
    put(TallDoorTileID,
        render::NewCompound(
            "closing",
            {{"closed", closed}, {"opening", opening}, {"closing", closing}, {"open", empty()}}),
        door.name());
  }

  // The side door keeps the tall door's "open" picture (an empty one) and
  // its current "closing"; it is made afresh rather than from the tall
  // door's entry so that it does not depend on the tall door's images.
  void sideDoors() {
    const sheet side(names_.at(RightDoorTileID));
    const sheet lock("tiles/side_door_lock.png");
    const std::vector<vorn::physics::Vector> origin = {vorn::physics::NewVector(0, 0),
                                                       vorn::physics::NewVector(0, 0)};
    // The lambdas build fresh composites on every call, so each state and each sequence frame owns
    // separate objects.
    auto closedSide = [&] {
      return composite({copyOf(side.at(0, 0)), copyOf(lock.at(0, 0))}, origin);
    };
    auto openSide = [&] {
      return composite({copyOf(side.at(0, 1)), copyOf(lock.at(0, 1))}, origin);
    };
    const ModPtr closed = closedSide();
    const ModPtr closing = sequence({empty(), openSide(), closedSide()}, 8);
    const ModPtr opening = sequence({closedSide(), openSide(), empty()}, 8);
    // The left door is derived from the right one, so a failure empties and logs both ids.
    if (!closed || !closing || !opening) {
      put(RightDoorTileID, nullptr, side.name() + " and " + lock.name());
      put(LeftDoorTileID, nullptr, side.name() + " and " + lock.name());
      return;
    }
    put(RightDoorTileID,
        render::NewCompound(
            "closing",
            {{"closed", closed}, {"closing", closing}, {"opening", opening}, {"open", empty()}}),
        side.name());
    // The left door is a flipped copy of the whole stored right compound, including its states.
    put(LeftDoorTileID, mirrored(get(RightDoorTileID)), side.name());
  }

  // Solid TileWidth by TileHeight boxes, 16 by 16 in the tests, that need no image.
  void colourBoxes() {
    const std::pair<ID, Color> boxes[] = {
        {SinkTileID, Color::RGBA(200, 100, 100, 255)},
        {RotatorTileID, Color::RGBA(100, 200, 100, 255)},
        {WaterTileID, Color::RGBA(0, 0, 255, 255)},
        {OilTileID, Color::RGBA(0, 0, 0, 255)},
        {FireTileID, Color::RGBA(255, 0, 0, 255)},
        {TreloTileID, Color::RGBA(0, 255, 255, 255)},
    };
    for (const auto& [id, colour] : boxes) {
      put(id, render::NewColorBox(TileWidth, TileHeight, colour), "a colour box");
    }
  }

  void floors() {
    const sheet floor(names_.at(FloorTileID));
    put(FloorTileID, floor.at(0, 0), floor.name());
    // The alias stores the same pointer as FloorTileID, not a copy; the lookups copy it anyway.
    put(FloorAliasTileID, get(FloorTileID), floor.name());
    put(FloorVariant1TileID, floor.at(1, 0), floor.name());
    put(FloorVariant2TileID, floor.at(0, 1), floor.name());
    put(FloorVariant3TileID, floor.at(1, 1), floor.name());
    const std::string& crawl = names_.at(GrateTileID);
    // Cuts one tile from the top-left corner of the crawl floor image. A failed cut is logged here
    // with its own error, then again by put.
    auto grate = render::ParseSubSprite(crawl, 0, 0, TileWidth, TileHeight, 0);
    if (!grate) vorn::dlog::Error(grate.error());
    put(GrateTileID, grate ? *grate : nullptr, crawl);
    put(CrawlFloorAliasTileID, copyOf(get(GrateTileID)), crawl);
  }

  void wholeImages() {
    // These three come whole from the climate's name table. The four encoders below use fixed
    // names that are the same in every climate.
    for (ID id : {DistillerTileID, BossScreenTileID, FlagTileID}) {
      put(id, render::LoadSprite(names_.at(id)), names_.at(id));
    }
    const std::pair<ID, const char*> encoders[] = {
        {BlueEncoderTileID, "16x16/blue_encoder.png"},
        {YellowEncoderTileID, "16x16/yellow_encoder.png"},
        {GreenEncoderTileID, "16x16/green_encoder.png"},
        {PurpleEncoderTileID, "16x16/purple_encoder.png"},
    };
    for (const auto& [id, name] : encoders) put(id, copyOf(render::LoadSprite(name)), name);
  }

  void walls() {
    // Wall piece id to its sheet frame; a negative column mirrors the piece
    // of the id in the row field.
    struct piece {
      ID id;
      std::int64_t col, row;
    };
    // For example, {35, mirror, 34} makes piece 35 a flipped copy of piece 34, which comes earlier
    // in the array. When piece 34 is missing, mirrored gives null, so piece 35 is logged and left
    // empty as well.
    constexpr std::int64_t mirror = -1;
    const piece pieces[] = {
        {32, 2, 1},       {33, 0, 0},       {34, 2, 0},       {35, mirror, 34}, {36, 3, 0},
        {37, 1, 0},       {38, mirror, 37}, {39, 1, 1},       {40, mirror, 39}, {41, 1, 2},
        {42, 3, 3},       {43, 0, 2},       {44, mirror, 43}, {45, 0, 3},       {46, 3, 2},
        {47, mirror, 46}, {48, 1, 3},       {49, mirror, 48},
    };
    const sheet wall(names_.at(WallSheetTileID));
    for (const piece& p : pieces) {
      put(p.id, p.col == mirror ? mirrored(get(p.row)) : wall.at(p.col, p.row), wall.name());
    }
    const sheet crawl(names_.at(CrawlWallSheetTileID));
    const piece crawlPieces[] = {{51, 0, 0}, {52, 1, 1}, {53, 1, 0}, {54, 0, 1}};
    for (const piece& p : crawlPieces) put(p.id, crawl.at(p.col, p.row), crawl.name());
  }

  Climate c_;
  climateEntries& out_;
  const std::map<ID, std::string>& names_;
};

// Acquire ordering pairs with the release store in InitTiles, so a reader that sees the pointer
// also sees the fully built table.
const catalogue* current() {
  return tileRenderableMap.load(std::memory_order_acquire);
}

}  // namespace

const std::map<Climate, std::map<ID, std::string>> spriteNames = {
    {BaseClimate, baseNames},
    {ForestClimate, forestNames()},
    {BossClimate, baseNames},
};

const std::map<ID, effects::Spout> particleFuncMap = {
    {WaterTileID, effects::WaterGen},
    {FireTileID, effects::FireGen},
    {OilTileID, effects::OilGen},
    {TreloTileID, effects::TreloGen},
};

// Every climate gets its own builder writing into its own row of a fresh table, which is returned
// instead of published.
TileRenderables buildTileRenderables() {
  TileRenderables built;
  for (Climate c = 0; c < ClimateCount; ++c) {
    builder(c, built[static_cast<std::size_t>(c)]).build();
  }
  return built;
}

void InitTiles() {
  // Callers that arrive while the build runs wait for it, and later calls return at once. The
  // table is allocated with new and never deleted.
  std::call_once(initTiles, [] {
    tileRenderableMap.store(new catalogue(buildTileRenderables()), std::memory_order_release);
  });
}

// Hands out the shared entry itself; a caller that changed it would change what every later copy
// starts from.
std::shared_ptr<const Modifiable> tileRenderable(Climate c, ID id) {
  const catalogue* cat = current();
  if (!cat || !validClimate(c) || !validSlot(id)) return nullptr;
  return (*cat)[static_cast<std::size_t>(c)][static_cast<std::size_t>(id)];
}

ModPtr ParseTileRenderable(Climate c, ID id) {
  const catalogue* cat = current();
  if (!cat || !validClimate(c) || !validSlot(id)) return nullptr;
  return copyOf((*cat)[static_cast<std::size_t>(c)][static_cast<std::size_t>(id)]);
}

ModPtr ParseBasicTileRenderable(Climate c, ID id) {
  // The encoder ids are filtered before any range check. Every other id, valid or not, goes
  // through ParseTileRenderable's checks.
  if (id >= GreenEncoderTileID && id <= PurpleEncoderTileID) return nullptr;
  return ParseTileRenderable(c, id);
}

}  // namespace trelo::tile
