// Spawners: the functions that turn a doodad tile of a finished level into
// live world objects, at a cell (x, y) in tiles whose top-left pixel is
// (16x, 16y).
//
//   if (auto f = doodad::Functions().find(tile); f != doodad::Functions().end()) f->second(x, y);
//
// Spawned objects belong to the running scene (entities, collision spaces,
// renderables) and vanish with it. Spawners run on the level builder's task.
//
// Terminals and encoders are reported to the level scene through triggerChan,
// whose queue the game installs once:
//
//   doodad::triggerChan.store(levelTriggers);   // before the first level
//   doodad::Report({sd, BossTerminalTileID});   // a spawner, on the builder's task
//   while (auto r = levelTriggers->Recv()) ...  // the boss level's receiver
#pragma once

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

// The level scene's queue of special doodad reports. A report waits here,
// holding no task, until the scene receives it, the scene it was made in ends
// (the engine's clear signal) or the queue is closed, whichever comes first.
// Outside boss levels nobody receives: such a report ends with its scene and
// a later scene's receiver never sees it. Reports of a scene arrive in the
// order they were made. Safe to use from any task.
class ReportQueue {
 public:
  ReportQueue() = default;
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  // Queues a report of the running scene and returns at once; after Close it
  // is dropped.
  void Put(Info info);
  // The oldest waiting report of the running scene. Waits for one; none when
  // the running scene ends or the queue is closed first.
  std::optional<Info> Recv();
  // As Recv, for a receiver of the scene whose clear-signal count
  // (vorn::timing::ClearDelayCh.Epoch()) is scene, taken on that scene's own
  // task: a receiver task that starts only after its scene has ended then
  // returns none instead of taking the next scene's reports.
  std::optional<Info> Recv(std::uint64_t scene);
  // The oldest waiting report of the running scene, without waiting.
  std::optional<Info> TryRecv();
  // Reports of the running scene waiting to be received.
  std::size_t Len();
  // Drops every waiting report at once, releasing its doodad. Reports of an
  // ended scene are never handed out, and are released at the next use of
  // the queue; a scene's end may call this to release them sooner.
  void Clear();
  // Drops every waiting report and every later one; receivers get none.
  void Close();
  bool Closed();

 private:
  struct waiting {
    std::uint64_t scene;  // the clear signal's count when it was made
    Info info;
  };
  // Under mu_: moves the reports of scenes other than scene to ended, to be
  // released once the lock is let go.
  void dropEnded(std::uint64_t scene, std::vector<waiting>& ended);
  // Under mu_: the front report, after which a receiver still waiting is
  // woken when more are left.
  Info popFront();

  std::mutex mu_;
  std::deque<waiting> q_;
  bool closed_ = false;
  // A wake-up for waiting receivers: one token stands for "look again".
  task::Chan<std::monostate> ready_{1};
};

// The queue of special doodad reports. The level scene installs its own here
// once, before the first level is built; until then reports are dropped.
extern task::SharedSlot<ReportQueue> triggerChan;

// Queues a spawned terminal's or encoder's report on triggerChan and returns
// at once, without starting a task (see ReportQueue). Without a queue the
// report is dropped.
void Report(Info info);
// Reports of the running scene waiting on triggerChan: made, and neither
// received nor dropped.
std::int64_t PendingReports();

// A destructible of the image's sprite (nothing when it cannot be loaded)
// with that mass, friction, label, destroy callback and hit count.
Spawner SpawnDestructible(const std::string& image, double mass, double friction,
                          vorn::collision::Label label, std::function<void(double, double)> destroy,
                          std::int64_t hits);
// A special doodad of the tile at (16x, 16y): the tile's base-climate
// picture drawn (offx, offy) away, a w by h solid, hits going to handler. It
// is reported (Report) with the tile.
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
