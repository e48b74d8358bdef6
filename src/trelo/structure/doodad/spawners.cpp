/*
 * Maps doodad tiles to spawner closures that turn cell positions into pixel positions and create
 * world objects, and carries the queue through which spawned terminals and encoders reach the
 * level scene. Each ReportQueue entry is stamped at Put with the clear signal's count. Every later
 * access sweeps out entries stamped with another count, so a receiver only sees its own scene's
 * reports. Receivers block on a one-slot wake-up channel, the clear signal or a periodic timeout,
 * and then check again under the mutex. Hit handlers of the spawned doodads reach the game through
 * bus events.
 */
#include "trelo/structure/doodad/spawners.h"

#include <chrono>
#include <memory>
#include <utility>

#include "task/select.h"
#include "trelo/class/fonts.h"
#include "trelo/class/labels.h"
#include "trelo/effects/destructible.h"
#include "trelo/effects/pickup.h"
#include "trelo/effects/recipes.h"
#include "trelo/effects/special.h"
#include "trelo/effects/supply.h"
#include "trelo/stat/stat.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/ui/ui.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/entities/entities.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"
#include "vorn/render/font.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"
#include "vorn/render/text.h"
#include "vorn/timing/timing.h"

namespace trelo::structure::doodad {

namespace {

// The player's bonus code of a health pickup.
constexpr std::int64_t healthPickupBonus = 18;

// Pixel coordinate of a cell's edge: cell 3 with size 16 gives 48.
double px(std::int64_t cell, double size) {
  return static_cast<double>(cell) * size;
}

// The clear signal reaches only the tasks waiting when it comes: a receiver
// that starts waiting just after its scene ended would miss it, so a waiting
// receiver also looks at the signal's count this often.
constexpr auto sceneEndRecheck = std::chrono::milliseconds(100);

}  // namespace

// Starts at the four terminals of a boss level; the boss screen points its text at this counter.
std::atomic<std::int64_t> Terminals{4};

// Empty until the game stores a queue, so Report and PendingReports do nothing before then.
task::SharedSlot<ReportQueue> triggerChan;

// Swept reports go to ended instead of being destroyed here. Because the callers declare ended
// before their lock guard, the doodads are released only after the lock is let go.
void ReportQueue::dropEnded(std::uint64_t scene, std::vector<waiting>& ended) {
  for (auto it = q_.begin(); it != q_.end();) {
    if (it->scene != scene) {
      ended.push_back(std::move(*it));
      it = q_.erase(it);
    } else {
      ++it;
    }
  }
}

Info ReportQueue::popFront() {
  Info info = std::move(q_.front().info);
  q_.pop_front();
  // The channel holds one token, so a wake-up this receiver used is passed on when more reports
  // are left for another receiver.
  if (!q_.empty()) ready_.TrySend({});
  return info;
}

void ReportQueue::Put(Info info) {
  // Taken on the reporting task, inside the scene the report belongs to.
  const std::uint64_t scene = vorn::timing::ClearDelayCh.Epoch();
  std::vector<waiting> ended;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    // Older scenes' reports are swept out on every Put too, so a queue nobody receives from holds
    // at most the running scene's reports.
    dropEnded(vorn::timing::ClearDelayCh.Epoch(), ended);
    q_.push_back({scene, std::move(info)});
  }
  // Sent after unlocking; ready_ has one slot, so one waiting token covers any number of queued
  // reports.
  ready_.TrySend({});
}

std::optional<Info> ReportQueue::Recv() {
  return Recv(vorn::timing::ClearDelayCh.Epoch());
}

// Each pass checks under the lock and then waits outside it; a token, the scene's end or the
// recheck timeout each start a new pass.
std::optional<Info> ReportQueue::Recv(std::uint64_t scene) {
  auto& sceneEnd = vorn::timing::ClearDelayCh;
  for (;;) {
    std::vector<waiting> ended;
    {
      std::lock_guard lock(mu_);
      if (closed_) return std::nullopt;
      if (sceneEnd.Epoch() != scene) {
        // This receiver's scene is over; a wake-up it took belongs to the
        // next scene's receiver.
        if (!q_.empty()) ready_.TrySend({});
        return std::nullopt;
      }
      dropEnded(scene, ended);
      if (!q_.empty()) return popFront();
    }
    // Releases the swept reports before blocking, so their doodads are not kept alive across the
    // wait.
    ended.clear();
    // Whichever of the three comes first, the loop only looks again; a report is taken only after
    // the checks above.
    task::Select().Recv<std::monostate>(ready_).Clear(sceneEnd).Timeout(sceneEndRecheck).Wait();
  }
}

// Unlike Recv, it takes no scene argument and always serves the running scene.
std::optional<Info> ReportQueue::TryRecv() {
  std::vector<waiting> ended;
  std::lock_guard lock(mu_);
  dropEnded(vorn::timing::ClearDelayCh.Epoch(), ended);
  if (closed_ || q_.empty()) return std::nullopt;
  return popFront();
}

std::size_t ReportQueue::Len() {
  std::vector<waiting> ended;
  std::lock_guard lock(mu_);
  dropEnded(vorn::timing::ClearDelayCh.Epoch(), ended);
  return q_.size();
}

// Swapping the deque out releases the doodads when dropped is destroyed, after the lock guard,
// since dropped is declared first.
void ReportQueue::Clear() {
  std::deque<waiting> dropped;
  std::lock_guard lock(mu_);
  dropped.swap(q_);
}

void ReportQueue::Close() {
  std::deque<waiting> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(q_);
  }
  // Closed outside the lock; a receiver that looks again then finds closed_ set and returns none.
  ready_.Close();
}

bool ReportQueue::Closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

// Before a queue is installed load gives none, and the report is dropped.
void Report(Info info) {
  if (auto q = triggerChan.load()) q->Put(std::move(info));
}

std::int64_t PendingReports() {
  const auto q = triggerChan.load();
  return q ? static_cast<std::int64_t>(q->Len()) : 0;
}

Spawner SpawnDestructible(const std::string& image, double mass, double friction,
                          vorn::collision::Label label, std::function<void(double, double)> destroy,
                          std::int64_t hits) {
  return [=](std::int64_t x, std::int64_t y) {
    auto sprite = vorn::render::LoadSprite(image);
    if (!sprite) return;  // LoadSprite has logged why
    effects::NewDestructible(px(x, TileWidthf64), px(y, TileHeightf64), hits, std::move(sprite),
                             mass, friction, label, destroy);
  };
}

Spawner SpawnSpecial(ID tile, vorn::event::Bindable handler, double offx, double offy, double w,
                     double h) {
  return [=](std::int64_t x, std::int64_t y) {
    // Every climate shows the base climate's terminals and encoders.
    auto sd = effects::NewSpecialDoodad(px(x, TileWidthf64), px(y, TileHeightf64), offx, offy, w, h,
                                        handler, tile::ParseTileRenderable(BaseClimate, tile));
    // Only a created doodad is reported; the tile id goes with it so the receiver can tell
    // terminals from encoders.
    if (sd) Report({std::move(sd), tile});
  };
}

Spawner SpawnEncoder(ID tile, vorn::event::Bindable handler) {
  // The wrapped spawner is built once, and each call moves the cell one row down: an encoder at
  // (5, 3) is placed at (5, 4).
  return [special = SpawnSpecial(tile, std::move(handler), 0, 0, TileWidthf64, TileHeightf64)](
             std::int64_t x, std::int64_t y) { special(x, y + 1); };
}

Spawner SpawnSupply() {
  return [](std::int64_t x, std::int64_t y) {
    auto made = effects::NewSupply(px(x, TileWidthf64), px(y, TileHeightf64));
    if (!made) vorn::dlog::Error("Supply station at ", x, y, made.error().Text());
  };
}

Spawner SpawnPickup(const std::string& image, std::int64_t bonus) {
  return [=](std::int64_t x, std::int64_t y) {
    auto sprite = vorn::render::LoadSprite(image);
    if (!sprite) return;
    effects::NewPickup(px(x, TileWidthf64), px(y, TileHeightf64), bonus, effects::NoGlitter,
                       std::move(sprite));
  };
}

Spawner SpawnAmmoPickup() {
  return [](std::int64_t x, std::int64_t y) {
    // Spawning is part of generation: the kind comes from its own stream.
    const auto [bonus, image] = tools::firearms::RandomTypeOf(Uniform());
    SpawnPickup(image, bonus)(x, y);
  };
}

Spawner SpawnScreen() {
  return [](std::int64_t x, std::int64_t y) {
    // Both layers follow the row: with 16-pixel tiles a screen at row 3 gets 48, its text 98 and
    // its panel 97.
    const std::int64_t layer = TileHeight * y;
    if (auto fonts = class_::Fonts()) {
      if (auto font = fonts->Get("terminalScreen")) {
        // The text reads the process-wide counter itself: no owner to keep.
        const std::shared_ptr<const std::atomic<std::int64_t>> count(std::shared_ptr<const void>(),
                                                                     &Terminals);
        auto text = font->NewIntText(count, (1.5 + static_cast<double>(x)) * TileWidthf64,
                                     (1.5 + static_cast<double>(y)) * TileHeightf64);
        ui::Draw(text, layer + 50);
      }
    }
    // Inset by 4 pixels on each side: a 4 by 2 tile area less 8 pixels in each dimension.
    auto box = vorn::render::NewColorBox(4 * TileWidth - 8, 2 * TileHeight - 8,
                                         vorn::render::Color::RGBA(200, 200, 200, 255));
    box->SetPos(px(x, TileWidthf64) + 4, px(y, TileHeightf64) + 4);
    ui::Draw(box, layer + 49);
  };
}

void TwoWidthSolid(std::int64_t x, std::int64_t y) {
  // Two tiles wide and one tall at the cell itself, matching the solid bottom row of the
  // distiller's mask.
  vorn::collision::Add(vorn::collision::NewUnassignedSpace(
      px(x, TileWidthf64), px(y, TileHeightf64), 2 * TileWidthf64, TileHeightf64));
}

void CrateExplode(double x, double y) {
  effects::ExplodeWood(x, y);
  stat::Inc("CrateDestroyed");
}

vorn::event::Bindable EncoderFunc(std::int64_t i) {
  return [i](vorn::event::CID, const std::any&) {
    // ResultKeep leaves the binding in place, so the encoder works at every hit.
    vorn::event::Trigger("PlayerKeycardSet", i);
    return vorn::event::ResultKeep;
  };
}

std::int64_t TerminalHit(vorn::event::CID id, const std::any&) {
  const auto doodad = std::dynamic_pointer_cast<vorn::entities::Doodad>(id.E());
  if (!doodad) return vorn::event::ResultKeep;
  // The level scene arms a terminal from another task: the compound's state
  // is read under its own lock.
  const auto picture = std::dynamic_pointer_cast<vorn::render::Compound>(doodad->R);
  if (picture && picture->Get() == "active") vorn::event::Trigger("TerminalDown");
  return vorn::event::ResultKeep;
}

const std::map<ID, Spawner>& Functions() {
  // A function-local static is initialised once, on the first call, even when several tasks call
  // at the same time. The flag tile has no entry.
  static const std::map<ID, Spawner> functions = {
      {CrateTileID,
       SpawnDestructible("16x16/crate.png", 50, 0.9, class_::CrateLabel, CrateExplode, 5)},
      {Crate2TileID,
       SpawnDestructible("16x16/crate2.png", 45, 0.9, class_::CrateLabel, CrateExplode, 5)},
      {DistillerTileID, TwoWidthSolid},
      {BossTerminalTileID, SpawnSpecial(BossTerminalTileID, TerminalHit, 0, -TileHeightf64,
                                        2 * TileWidthf64, TileHeightf64)},
      {BossScreenTileID, SpawnScreen()},
      {HealthPickupTileID, SpawnPickup("16x16/health_pickup.png", healthPickupBonus)},
      {AmmoPickupTileID, SpawnAmmoPickup()},
      {GreenEncoderTileID, SpawnEncoder(GreenEncoderTileID, EncoderFunc(1))},
      {BlueEncoderTileID, SpawnEncoder(BlueEncoderTileID, EncoderFunc(2))},
      {YellowEncoderTileID, SpawnEncoder(YellowEncoderTileID, EncoderFunc(3))},
      {PurpleEncoderTileID, SpawnEncoder(PurpleEncoderTileID, EncoderFunc(4))},
      {SupplyTileID, SpawnSupply()},
  };
  return functions;
}

}  // namespace trelo::structure::doodad
