// Spawners: the functions that turn a doodad tile of a finished level into
// live world objects, at a cell (x, y) in tiles whose top-left pixel is
// (16x, 16y).
//
//   if (auto f = doodad::Functions().find(tile); f != doodad::Functions().end()) f->second(x, y);
//
// Spawned objects belong to the running scene (entities, collision spaces,
// renderables) and vanish with it. Spawners run on the level builder's task.
//
// Terminals and encoders are reported to the level scene on triggerChan, which
// the game installs once:
//
//   doodad::triggerChan.store(levelTriggers);   // before the first level
//   doodad::Report({sd, BossTerminalTileID});   // a spawner, on the builder's task
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "task/chan.h"
#include "task/shared_slot.h"
#include "trelo/structure/doodad/doodad.h"
#include "trelo/structure/tileids.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"

namespace trelo::structure::doodad {

// Makes the objects of a doodad at cell (x, y).
using Spawner = std::function<void(std::int64_t x, std::int64_t y)>;

// The number of boss terminals still active: 4 at start, counted down by the
// level scene, shown by the boss screen.
extern std::atomic<std::int64_t> Terminals;

// The channel of special doodad reports, without a buffer. The level scene
// installs its own here once, before the first level is built; until then
// reports are dropped.
extern task::SharedSlot<task::Chan<Info>> triggerChan;

// Hands a spawned terminal's or encoder's report to whoever receives on
// triggerChan, from a task of its own, and returns at once. The report waits
// for a receiver, the end of the scene it was made in (the engine's clear
// signal) or the channel's close, whichever comes first: outside boss levels
// nobody receives, and such a report ends with its scene instead of being
// taken by a later one. Without a channel the report is dropped at once.
void Report(Info info);
// Reports whose task has not ended yet: made, and neither received nor
// dropped.
std::int64_t PendingReports();

// A destructible of the image's sprite (nothing when it cannot be loaded)
// with that mass, friction, label, destroy callback and hit count.
Spawner SpawnDestructible(const std::string& image, double mass, double friction,
                          vorn::collision::Label label, std::function<void(double, double)> destroy,
                          std::int64_t hits);
// A special doodad of the tile at (16x, 16y): the tile's base-climate
// picture drawn (offx, offy) away, a w by h solid, hits going to handler. It
// is reported on triggerChan with the tile.
Spawner SpawnSpecial(ID tile, vorn::event::Bindable handler, double offx, double offy, double w,
                     double h);
// An encoder of the tile: a 16 by 16 special doodad one row below the cell,
// on the wall cell that its wall-hung tile stands above.
Spawner SpawnEncoder(ID tile, vorn::event::Bindable handler);
// A supply station.
Spawner SpawnSupply();
// A pickup of the image's sprite carrying the bonus code, without glitter.
Spawner SpawnPickup(const std::string& image, std::int64_t bonus);
// A pickup of a random ammunition kind: RandomType draws its bonus code and
// image from the process-wide generator at every spawn.
Spawner SpawnAmmoPickup();
// The boss screen: a grey panel four tiles by two (less 8 pixels) with the
// current value of Terminals on it, read anew at every draw.
Spawner SpawnScreen();

// A 32 by 16 collision space at the cell, without label or entity, filed in
// the world tree: the blocking bottom row of the distiller.
void TwoWidthSolid(std::int64_t x, std::int64_t y);

// The destroy callback of crates: a wood burst at the pixel position, and
// the statistic "CrateDestroyed" counted up.
void CrateExplode(double x, double y);

// The hit handler of the encoder for keycard i: triggers "PlayerKeycardSet"
// with i at every hit and keeps its binding.
vorn::event::Bindable EncoderFunc(std::int64_t i);

// The hit handler of boss terminals: when the picture of the doodad under id
// (the terminal compound) currently shows "active", triggers "TerminalDown".
// Keeps its binding in every case; an id without such a doodad does nothing.
std::int64_t TerminalHit(vorn::event::CID id, const std::any& payload);

// tile id -> spawner, built once. Tiles without a spawner (the flag, fake
// parts) make nothing.
const std::map<ID, Spawner>& Functions();

}  // namespace trelo::structure::doodad
