// The player record, its construction, the sight overlay and the binding
// modes.
#include "trelo/characters/player/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "dorva/intrange/intrange.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/space.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace trelo::characters::player {

namespace render = vorn::render;
namespace event = vorn::event;
using event::Bindable;

namespace {

std::atomic<std::shared_ptr<const ScreenFunc>>& screenFunc() {
  static std::atomic<std::shared_ptr<const ScreenFunc>> f;
  return f;
}

// The inventory module's handlers, by handler name.
struct inventoryHooks {
  std::mutex mu;
  std::unordered_map<std::string, Bindable> hs;
};

// Allocated with new and never deleted, so the handler table stays reachable even from handlers
// that run during static destruction.
inventoryHooks& hooks() {
  static auto* h = new inventoryHooks;
  return *h;
}

Bindable inventoryHandler(std::string name) {
  // The handler is looked up by name at each call, so a handler installed after the binding modes
  // were built still takes effect. It is copied out under the lock and called after the lock is
  // released, so a handler that calls SetInventoryHandler does not deadlock on mu. A name with no
  // handler installed returns ResultKeep and stays bound.
  return [name = std::move(name)](CID id, const std::any& payload) -> std::int64_t {
    Bindable h;
    {
      std::lock_guard g(hooks().mu);
      auto it = hooks().hs.find(name);
      if (it != hooks().hs.end()) h = it->second;
    }
    return h ? h(id, payload) : event::ResultKeep;
  };
}

// start is the colour at progress 0 (the centre), end the colour at progress 1 (the edge and
// beyond); range is the diameter of the lit disc in pixels.
struct sightMode {
  const char* name;
  render::Color start;
  render::Color end;
  double range;
};

// The index order here is also the order of sightBoxes, and each name becomes a key of the overlay
// compound.
constexpr sightMode sightModes[] = {
    {"flash", render::Color::RGBA(200, 200, 200, 200), render::Color::RGBA(255, 255, 255, 255),
     300},
    {"basic", render::Color::RGBA(0, 0, 0, 0), render::Color::RGBA(0, 0, 0, 255), 300},
    {"extended", render::Color::RGBA(0, 100, 0, 100), render::Color::RGBA(0, 30, 0, 255), 500},
    {"ir", render::Color::RGBA(150, 0, 0, 150), render::Color::RGBA(30, 0, 0, 255), 300},
};

// The four gradient boxes are the same for every player: built once, and
// each player gets sprites that share their pixels.
const std::vector<std::shared_ptr<render::Sprite>>& sightBoxes() {
  // The static initialiser runs once on first use, and concurrent first callers wait for it. The
  // vector is never freed.
  static const auto* boxes = [] {
    // Each box is a large picture of its own: built side by side on tasks.
    auto* v = new std::vector<std::shared_ptr<render::Sprite>>(std::size(sightModes));
    task::WaitGroup wg;
    wg.Add(static_cast<int>(v->size()));
    for (std::size_t i = 0; i < v->size(); ++i) {
      // The lambdas capture the vector cell, the mode and the wait group by reference. These stay
      // valid because wg.Wait below blocks until every task has called Done.
      task::Spawn([&wg, &box = (*v)[i], &m = sightModes[i]] {
        box = SightBox(SightWidth, SightHeight, m.start, m.end, m.range);
        wg.Done();
      });
    }
    wg.Wait();
    return v;
  }();
  return *boxes;
}

// The compound holds "empty" plus one copy of each shared box, keyed by mode name, and starts on
// "basic".
std::shared_ptr<render::Compound> newSight() {
  render::Compound::Map m;
  m["empty"] = std::dynamic_pointer_cast<render::Modifiable>(render::EmptyRenderable());
  const auto& boxes = sightBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) m[sightModes[i].name] = boxes[i]->Copy();
  return render::NewCompound("basic", std::move(m));
}

std::shared_ptr<vorn::audio::SoundChannel> plainChannel(std::int64_t lo, std::int64_t hi,
                                                        std::vector<std::string> sounds) {
  // DefChannel may return no channel; the player then keeps a null channel, and users of the
  // channel must check for null.
  auto ch = vorn::audio::DefChannel(dorva::intrange::NewLinear(lo, hi), sounds);
  return ch.has_value() ? *ch : nullptr;
}

// Returning ResultUnbindSelf makes this run on the first EnterFrame only. It unbinds even when the
// id no longer resolves to a player.
std::int64_t centreOnce(CID id, const std::any&) {
  if (auto p = playerOf(id)) {
    CentreView(*p);
  }
  return event::ResultUnbindSelf;
}

}  // namespace

void SetScreenFunc(ScreenFunc f) {
  // An empty function stores null, which makes CentreView fall back to vorn::SetScreen.
  screenFunc().store(f ? std::make_shared<const ScreenFunc>(std::move(f)) : nullptr);
}

void CentreView(const Player& p) {
  // The player's position becomes the view's top-left corner minus half the screen. For example,
  // with the player at x 1000 and a screen 640 wide, x = 1000 - 320 = 680.
  const auto x = vorn::alg::TruncToInt64(p.X()) - vorn::ScreenWidth / 2;
  const auto y = vorn::alg::TruncToInt64(p.Y()) - vorn::ScreenHeight / 2;
  // load returns its own shared_ptr, so a concurrent SetScreenFunc cannot destroy the function
  // while it runs.
  if (auto f = screenFunc().load()) {
    (*f)(x, y);
    return;
  }
  vorn::SetScreen(x, y);
}

void SetInventoryHandler(const std::string& name, Bindable h) {
  std::lock_guard g(hooks().mu);
  // Installing a name twice replaces the earlier handler.
  hooks().hs[name] = std::move(h);
}

PlayerPtr playerOf(CID id) {
  // Null when the id's entity is null or is not a Player.
  return std::dynamic_pointer_cast<Player>(id.E());
}

std::shared_ptr<tools::Pickup> EmptyPickup() {
  // Each call makes a new Device, so no two slots share one empty item.
  return std::make_shared<tools::devices::Device>(tools::devices::NoDevice());
}

std::shared_ptr<tools::Pickup> ClonePickup(const std::shared_ptr<tools::Pickup>& p) {
  if (!p) return EmptyPickup();
  // Firearms are tested before devices. Both are copy-constructed into new objects, while any
  // other pickup kind is returned as the same shared object.
  if (auto f = std::dynamic_pointer_cast<tools::firearms::Firearm>(p)) {
    return std::make_shared<tools::firearms::Firearm>(*f);
  }
  if (auto d = std::dynamic_pointer_cast<tools::devices::Device>(p)) {
    return std::make_shared<tools::devices::Device>(*d);
  }
  return p;
}

render::progressFunction GetSightProgressFunc(double sightRange) {
  // w / 2 and h / 2 are integer halves. For example, with sightRange 300, r is 150: a pixel 75
  // from the centre column on the centre row gets 0.25, one 150 away gets 1, and anything farther
  // is held at 1.
  return [sightRange](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    const double dx = static_cast<double>(std::llabs(x - w / 2));
    const double dy = static_cast<double>(std::llabs(y - h / 2));
    const double r = sightRange / 2;
    const double p = (dx / r) * (dx / r) + (dy / r) * (dy / r);
    return p > 1 ? 1.0 : p;
  };
}

std::shared_ptr<render::Sprite> SightBox(std::int64_t w, std::int64_t h, render::Color start,
                                         render::Color end, double sightRange) {
  auto img = std::make_shared<render::Image>(w, h);
  const render::GradientStorer colours(start, end);
  const double r = sightRange / 2;
  // One row of progress values is reused for every row; max guards against a negative width.
  std::vector<double> progress(static_cast<std::size_t>(std::max<std::int64_t>(w, 0)));
  // Row by row with the progress of GetSightProgressFunc, stored in one
  // sweep: the same pixels as NewGradientBox with that function.
  for (std::int64_t y = 0; y < h; ++y) {
    // Rows y and 2 (h / 2) - y lie equally far from the middle row: the
    // lower one is a copy of the upper one.
    const std::int64_t twin = 2 * (h / 2) - y;
    if (w > 0 && y > h / 2 && twin >= 0) {
      // This copies 4 bytes per pixel from the already finished upper twin. The w > 0 test skips
      // zero-length rows.
      std::memcpy(img->Pix() + img->PixOffset(0, y), img->Pix() + img->PixOffset(0, twin),
                  static_cast<std::size_t>(w) * 4);
      continue;
    }
    // dy is the same for a whole row, so it is computed once per row.
    const double dy = static_cast<double>(std::llabs(y - h / 2)) / r;
    for (std::int64_t x = 0; x < w; ++x) {
      const double dx = static_cast<double>(std::llabs(x - w / 2)) / r;
      const double p = dx * dx + dy * dy;
      progress[static_cast<std::size_t>(x)] = p > 1 ? 1.0 : p;
    }
    colours.Store(progress.data(), w, img->Pix() + img->PixOffset(0, y));
  }
  return render::NewSprite(0, 0, std::move(img));
}

void Player::SetSightRenderable(const std::string& mode) {
  // Without a sight, or for a name the compound lacks, nothing changes. The result of Set is
  // ignored.
  if (sight && sight->GetSub(mode)) (void)sight->Set(mode);
}

std::string Player::SightMode() const {
  // Empty when the player has no sight overlay.
  return sight ? sight->Get() : std::string();
}

void Player::SetMode(const std::string& mode) {
  const auto* m = playerBindingSet().Get(mode);
  // An unknown mode returns at once: no rebinding, and mode_ keeps its previous value.
  if (m == nullptr) return;
  // The rebinding is requested before the mode shows, so that whoever sees
  // the new mode and then settles the bus finds the mode's handlers bound;
  // under the record's lock (the request only queues), so that two changes
  // of mode queue their rebindings in the order their modes show.
  std::lock_guard g(recordLock());
  CID(id).RebindMapping(*m);
  mode_ = mode;
}

std::string Player::Mode() const {
  // mode_ is written under the same lock in SetMode, so the lock is needed to read it.
  std::lock_guard g(recordLock());
  return mode_;
}

PlayerPtr NewPlayer() {
  auto p = std::make_shared<Player>();
  // Init registers the player and yields the id that the base constructions below need for their
  // bindings and trigger ids.
  const CID id = p->Init();
  p->canMove.store(true);
  // Assigning to the base subobjects replaces their whole state. The Character base is assigned
  // first, then the Human base, which is built from the animation map for this id and the player
  // itself.
  static_cast<Character&>(*p) = NewCharacter(id);
  static_cast<Human&>(*p) = NewHuman(loadAnimationMap(id), "rappeling", *p);
  // Null when the Human's drawing is not a compound; the offsets below are then skipped.
  p->anim = std::dynamic_pointer_cast<render::Compound>(p->R);
  p->MoveDir = vorn::physics::NewVector(0, 0);
  if (p->anim) {
    const auto lowered = vorn::physics::NewVector(0, 16);
    // Right-facing crawl and prone drawings are shifted 16 left and 16 down. The left- and
    // up-facing ones, and "dead", are shifted only 16 down.
    for (const char* k : {"crawlRT", "crawlstabRT", "crawlpistolRT", "proneRT"}) {
      p->anim->SetOffsets(k, vorn::physics::NewVector(-16, 16));
    }
    for (const char* k : {"crawlLT", "crawlstabLT", "crawlpistolLT", "proneLT", "crawlUP",
                          "crawlstabUP", "crawlpistolUP", "proneUP", "dead"}) {
      p->anim->SetOffsets(k, lowered);
    }
  }
  p->sight = newSight();
  if (p->sight) render::UpdateDebugMap("psight", p->sight);
  // The Point base is replaced whole here, so the mass and collision space are set after this
  // line.
  static_cast<vorn::entities::Point&>(*p) = vorn::entities::NewPoint(0, 16);
  p->SetMass(PlayerMass);
  p->Space = vorn::collision::NewFullSpace(0, 16, 16, 32, class_::PlayerLabel, id);
  // Without a foot space, the foot reactions are never added.
  if (p->FootSpace) {
    for (const auto& [label, h] : playerCollisionBindings()) p->FootSpace->Add(label, h);
  }
  // The offset is minus half the 644 by 484 overlay, which centres the overlay on the player's
  // position.
  if (p->sight) p->sight->SetVec(p->sight->Attach(*p, SightOffsetX, SightOffsetY));
  // The rappel handler drives the descent on each frame until the player enters "Normal".
  id.Bind(enterRappel, "EnterFrame");
  p->SetHealth(100);
  p->SetMaxHealth(100);
  // Footsteps pick from seven sounds with a range of 150 to 250; the other channels use fixed
  // ranges.
  p->footSoundCh =
      plainChannel(150, 250,
                   {"Footstep_1.wav", "Footstep_2.wav", "Footstep_3.wav", "Footstep_4.wav",
                    "Footstep_5.wav", "Footstep_6.wav", "Footstep_7.wav"});
  p->hitSoundCh = plainChannel(250, 250, {"Hit_1.wav", "Hit_2.wav"});
  p->outOfAmmoCh = plainChannel(300, 300, {"Nope_1.wav"});
  p->lockedDoorCh = plainChannel(600, 600, {"Nope_2.wav"});
  // The drawing's layer follows the player's Y plus 32, which gives layer 48 at the starting Y of
  // 16.
  if (p->anim) ui::Draw(p->anim, vorn::alg::TruncToInt64(p->Y()) + 32);
  if (p->sight) ui::Draw(p->sight, SightLayer);
  {
    // The slots are filled under the record lock, which guards them.
    std::lock_guard g(*p->Lock());
    p->Knife = tools::firearms::NewKnife();
    for (auto& f : p->Firearms) f = tools::firearms::NoFirearm();
    for (auto& d : p->Devices) d = tools::devices::NoDevice();
    for (auto& s : p->Pickups) s = EmptyPickup();
  }
  // This one-shot centring shares EnterFrame with the rappel and is bound after it.
  id.Bind(centreOnce, "EnterFrame");
  return p;
}

const event::BindingSet& playerBindingSet() {
  // Built once by a thread-safe static initialiser and never freed.
  static const auto* set = [] {
    auto* s = new event::BindingSet;
    using Table = std::unordered_map<std::string, Bindable>;
    // Two handlers of one event go into separate tables of a mode.
    const Table normal = {
        {"EnterFrame", enter},
        {"onHit", onHitPlayer},
        {"AnimationEnd", playerAnimationEnd},
        {"ViewportUpdate", viewportUpdatePlayer},
        {"CanMove", playerCanMove},
        {"KeyDownLeftShift", stat::TimedOn("Running")},
        {"KeyUpLeftShift", stat::TimedOff("Running")},
        {"KeyUpE", triggerKnife},
        {"KeyUpC", triggerCrouch},
        {"KeyUpQ", triggerDevice},
        {"MousePress", fireGrenade},
        {"NVGoggles", nvGogglesPlayer},
        {"IRGoggles", irGogglesPlayer},
        {"ProjectorPlaced", projectorPlaced},
        {"CoverPlaced", coverPlaced},
        {"RationUsed", rationUsed},
        {"FDPUsed", fakeDeathPillUsed},
        {"PlayerKeycardSet", playerKeycardSet},
        {"EMPHit", playerEMPHit},
        {"FlashHit", playerFlashHit},
        {"FireHit", effectFactorBindable(class_::FireLabel, 1.0)},
        {"FragHit", playerFragHit},
        {"StunStart", stat::Bind("StunnedSelf", 1)},
        {"FireStart", stat::TimedOn("OnFire")},
        {"FireStop", stat::TimedOff("OnFire")},
        {"WetStart", stat::TimedOn("Wet")},
        {"WetStop", stat::TimedOff("Wet")},
        {"OilStart", stat::TimedOn("Oiled")},
        {"OilStop", stat::TimedOff("Oiled")},
        {"TreloStart", stat::TimedOn("Treloed")},
        {"TreloStop", stat::TimedOff("Treloed")},
        {"Alert", stat::Bind("Noticed", 1)},
        {"Pause", pausePlayer},
        {"KeyUpI", inventoryHandler("showInventory")},
    };
    // Only hits, statuses, goggles, pause and the inventory handlers are bound while the inventory
    // is open, so there is no movement or firing.
    const Table inventoryOn = {
        {"onHit", onHitPlayer},
        {"PlayerSwapDevice", inventoryHandler("playerSwapDevice")},
        {"PlayerSwapFirearm", inventoryHandler("playerSwapFirearm")},
        {"PlayerSwapGrenade", inventoryHandler("playerSwapGrenade")},
        {"PlayerSwapAmmo", inventoryHandler("playerSwapAmmo")},
        {"PlayerDropPickup", inventoryHandler("playerDropPickup")},
        {"PlayerDropFirearm", inventoryHandler("playerDropActiveFirearm")},
        {"PlayerDropDevice", inventoryHandler("playerDropActiveDevice")},
        {"NVGoggles", nvGogglesPlayer},
        {"IRGoggles", irGogglesPlayer},
        {"Pause", pausePlayer},
        {"KeyUpI", inventoryHandler("hideInventory")},
    };
    // Each mode is a list of tables. "Normal" and "InventoryOn" share the effected and character
    // tables; "Pause" binds only the resume request.
    s->Set("Normal", {normal, effectedBindings(), charBindings()});
    s->Set("InventoryOn", {inventoryOn, effectedBindings(), charBindings()});
    s->Set("Pause", {Table{{"Pause", pausePlayer}}});
    return s;
  }();
  return *set;
}

const vorn::collision::OnHitMap& playerCollisionBindings() {
  // OnIDs adapts the handlers that take entity ids to the space-pair reaction form.
  static const vorn::collision::OnHitMap m = {
      {class_::WallLabel, playerStop},
      {class_::LevelExitLabel, vorn::collision::OnIDs(playerCollideLevelEnd)},
      {class_::PickupLabel, vorn::collision::OnIDs(playerCollidePickup)},
      {class_::GrateLabel, playerCollideCrawlspace},
      {class_::DoorLabel, vorn::collision::OnIDs(playerCollideDoor)},
      {class_::StandingFootLabel, playerStop},
      {class_::OrbFootLabel, playerOrbCollide},
      {class_::GoonLabel, playerAlert},
      {class_::TrashcanLabel, playerAlert},
      {class_::RoombaLabel, playerStop},
      {class_::CrateLabel, playerStop},
  };
  return m;
}

double FacingAngle(const std::string& dir) {
  if (dir == "DN") return 90;
  if (dir == "LT") return 180;
  if (dir == "UP") return 270;
  // Any facing other than the three named ones, "RT" included, gives 0.
  return 0;
}

std::pair<double, double> MuzzleOffset(const std::string& dir, bool crawling) {
  // Crawling lowers the muzzle by 6 only for "RT" and "LT". An unknown facing gives (0, 0).
  if (dir == "RT") return {16, crawling ? 6 : 0};
  if (dir == "DN") return {8, 8};
  if (dir == "LT") return {0, crawling ? 6 : 0};
  if (dir == "UP") return {8, -8};
  return {0, 0};
}

}  // namespace trelo::characters::player
