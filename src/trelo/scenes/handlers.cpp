#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "task/select.h"
#include "task/spawn.h"
#include "trelo/scenes/level.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tile/liquid.h"
#include "vorn/alg/random.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"
#include "vorn/timing/timing.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace level = structure::level;

std::uint64_t SceneNumber() {
  return vorn::timing::ClearDelayCh.Epoch();
}

bool SceneRunning(std::uint64_t n) {
  return SceneNumber() == n;
}

bool WaitInScene(std::chrono::nanoseconds d) {
  task::Select s;
  s.Clear(vorn::timing::ClearDelayCh).Timeout(d);
  return s.Wait() == 1;
}

// Never destroyed: tasks of a level may still read them while the process
// exits.
task::SharedSlot<characters::player::Player>& player =
    *new task::SharedSlot<characters::player::Player>();
task::SharedSlot<TileLevel>& curLevel = *new task::SharedSlot<TileLevel>();
task::SharedSlot<const Weights>& levelWeights = *new task::SharedSlot<const Weights>();
const std::shared_ptr<structure::doodad::ReportQueue>& levelTriggers =
    *new std::shared_ptr<structure::doodad::ReportQueue>(
        std::make_shared<structure::doodad::ReportQueue>());
EnemyList& enemies = *new EnemyList();
task::SharedSlot<const LevelContext>& currentLevel = *new task::SharedSlot<const LevelContext>();

std::vector<EnemyPtr> EnemyList::Snapshot() const {
  std::lock_guard lock(mu_);
  return list_;
}

void EnemyList::Replace(std::uint64_t scene, std::vector<EnemyPtr> list) {
  std::lock_guard lock(mu_);
  scene_ = scene;
  list_ = std::move(list);
}

bool EnemyList::Append(std::uint64_t scene, EnemyPtr e) {
  std::lock_guard lock(mu_);
  if (scene != scene_) return false;
  list_.push_back(std::move(e));
  return true;
}

namespace {

using Maker = std::shared_ptr<tile::Collision> (*)(std::int64_t, std::int64_t,
                                                   std::shared_ptr<vorn::render::Renderable>);

// The run-time maker and the tile id whose base-climate picture it takes.
std::optional<std::pair<Maker, tile::ID>> makerOf(std::int64_t kind) {
  switch (kind) {
    case 26:
      return std::pair{Maker{tile::NewWaterTile}, tile::WaterTileID};
    case 27:
      return std::pair{Maker{tile::NewOilTile}, tile::OilTileID};
    case 28:
      return std::pair{Maker{tile::NewFireTile}, tile::FireTileID};
    case 29:
      return std::pair{Maker{tile::NewTreloTile}, tile::TreloTileID};
    default:
      return std::nullopt;
  }
}

// The cell (x, y) of layer l, or null when the layer has no such cell.
std::shared_ptr<tile::Tile>* cellOf(const TileLevel& lv, std::size_t l, std::int64_t x,
                                    std::int64_t y) {
  auto& layer = lv[l];
  if (x < 0 || static_cast<std::size_t>(x) >= layer.size()) return nullptr;
  auto& column = layer[static_cast<std::size_t>(x)];
  if (y < 0 || static_cast<std::size_t>(y) >= column.size()) return nullptr;
  return &column[static_cast<std::size_t>(y)];
}

}  // namespace

std::int64_t tilePlace(event::CID, const std::any& payload) {
  const auto* p = std::any_cast<TilePlacePayload>(&payload);
  if (p == nullptr || p->size() < 3) return event::ResultKeep;
  const auto lv = curLevel.load();
  if (!lv) return event::ResultKeep;
  const std::int64_t kind = (*p)[0];
  // Integer division cuts toward zero: x = -5 is column 0, x = -20 column -1.
  const std::int64_t col = (*p)[1] / tile::TileWidth;
  const std::int64_t row = (*p)[2] / tile::TileHeight;
  const auto maker = makerOf(kind);
  if (kind != 0 && !maker) return event::ResultKeep;

  // The level grid's lock, held from the test of the cell to the store of
  // the new tile; the makers take it too.
  std::lock_guard lock(tile::LiquidPlaceLock());
  const auto* ground = cellOf(*lv, level::GroundLayer, col, row);
  if (ground == nullptr || !*ground || (*ground)->IsNil() || !(*ground)->IsFloor()) {
    return event::ResultKeep;
  }
  auto* object = cellOf(*lv, level::ObjectLayer, col, row);
  if (object == nullptr) return event::ResultKeep;
  const auto old = *object;
  if (old && !old->IsTransient()) return event::ResultKeep;
  if (kind == 0) {
    if (old) old->Delete();
    return event::ResultKeep;
  }
  auto t = maker->first(col, row, tile::ParseTileRenderable(tile::BaseClimate, maker->second));
  if (!t) return event::ResultKeep;
  if (old) old->Delete();
  *object = t;
  t->SetLayer(row * tile::TileHeight + 32);
  (void)t->Draw();
  return event::ResultKeep;
}

std::int64_t noiseDetector(event::CID, const std::any& payload) {
  const auto* p = std::any_cast<NoisePayload>(&payload);
  if (p == nullptr || p->size() < 3) return event::ResultKeep;
  const double x = (*p)[0];
  const double y = (*p)[1];
  const double volume = (*p)[2];
  for (const auto& e : enemies.Snapshot()) {
    if (!e) continue;
    auto& ai = e->GetAI();
    // The enemy's own frame handler writes the same fields: change them as
    // one step under its record lock.
    const auto recordLock = ai.Lock();
    std::lock_guard lock(*recordLock);
    if (ai.HearingRadius <= 0) continue;
    // The entity point's distance, as DistanceTo measures it, without the
    // vector DistanceTo makes for it.
    const auto [ex, ey] = ai.GetPos();
    const double d = std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y));
    if (!(volume > d - ai.HearingRadius)) continue;
    if (ai.State.load() == characters::AlertState &&
        std::hypot(ai.PlayerX - x, ai.PlayerY - y) <= 32) {
      continue;
    }
    ai.PlayerX = x;
    ai.PlayerY = y;
    ai.State = characters::AlertState;
    characters::NewAStar(ai);
  }
  return event::ResultKeep;
}

namespace {

std::atomic<std::int64_t> sweepTasks{0};

void sweep(const LevelContext& lv) {
  for (int i = 0; i < sweepGuards; ++i) {
    if (!SceneRunning(lv.Scene) || !lv.Wait(sweepInterval)) return;
    if (!SceneRunning(lv.Scene) || !lv.PlaceSweepGuard) return;
    if (auto g = lv.PlaceSweepGuard()) enemies.Append(lv.Scene, std::move(g));
  }
}

}  // namespace

std::int64_t placeSweepEnemies(event::CID, const std::any&) {
  auto lv = currentLevel.load();
  if (!lv || !SceneRunning(lv->Scene)) return event::ResultKeep;
  ++sweepTasks;
  task::Spawn([lv] {
    sweep(*lv);
    --sweepTasks;
  });
  return event::ResultKeep;
}

std::int64_t SweepTasks() {
  return sweepTasks.load();
}

namespace {

struct mission {
  std::mutex mu;
  std::vector<std::shared_ptr<effects::SpecialDoodad>> terminals;  // armed one last
  std::shared_ptr<const LevelContext> level;
};
mission& terminalMission = *new mission();

// Shows key ("active" or "inactive") on a terminal whose picture is a
// compound; other pictures are skipped.
void showTerminal(const std::shared_ptr<effects::SpecialDoodad>& sd, const std::string& key) {
  if (!sd) return;
  if (auto c = std::dynamic_pointer_cast<vorn::render::Compound>(sd->R)) (void)c->Set(key);
}

}  // namespace

void monitorTerminals(std::shared_ptr<const LevelContext> lv) {
  if (!lv) return;
  std::vector<std::shared_ptr<effects::SpecialDoodad>> found;
  while (found.size() < static_cast<std::size_t>(bossTerminals)) {
    // Only this scene's reports; none once it has ended.
    auto report = levelTriggers->Recv(lv->Scene);
    if (!report) return;
    if (report->ID != tile::BossTerminalTileID) continue;
    found.push_back(std::move(report->Sd));
  }
  for (std::int64_t j = bossTerminals - 1; j >= 1; --j) {
    const auto a = static_cast<std::size_t>(vorn::alg::Below(j + 1));
    std::swap(found[static_cast<std::size_t>(j)], found[a]);
  }
  if (!SceneRunning(lv->Scene)) return;
  showTerminal(found.back(), "active");
  {
    std::lock_guard lock(terminalMission.mu);
    terminalMission.terminals = std::move(found);
    terminalMission.level = lv;
  }
  event::GlobalBind(terminalDown, "TerminalDown");
}

std::int64_t terminalDown(event::CID, const std::any&) {
  std::shared_ptr<const LevelContext> complete;
  {
    // Two hits at once run this twice at once: one at a time, and a call
    // on an empty list does nothing.
    std::lock_guard lock(terminalMission.mu);
    auto& t = terminalMission.terminals;
    if (t.empty()) return event::ResultKeep;
    --structure::doodad::Terminals;
    showTerminal(t.back(), "inactive");
    t.pop_back();
    if (t.empty()) {
      complete = terminalMission.level;
    } else {
      showTerminal(t.back(), "active");
    }
  }
  if (complete && complete->Complete && SceneRunning(complete->Scene)) complete->Complete();
  return event::ResultKeep;
}

std::vector<std::shared_ptr<effects::SpecialDoodad>> SpecialDoodads() {
  std::lock_guard lock(terminalMission.mu);
  return terminalMission.terminals;
}

}  // namespace trelo::scenes
