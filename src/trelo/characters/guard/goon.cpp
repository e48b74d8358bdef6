/*
 * Builds and runs the guard enemy. NewGoon assembles the AI record, the human status layer, the
 * body and foot spaces, the rifle, the voice and the heat overlay, and binds its event handlers
 * last; PlaceGoonOn then sets a route and weights on it. The mode setters, Look, sight,
 * incendiaryCheck and ReactToPlayer read and write the guard's fields under the record lock, and
 * release it before casts, firing and sends. The damage, flash and fade handlers find the guard
 * through its id, and nowFunc is a process-wide clock hook that every guard shares.
 */
#include "trelo/characters/guard/goon.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <numbers>
#include <utility>

#include "dorva/intrange/intrange.h"
#include "task/select.h"
#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "trelo/effects/pickup.h"
#include "trelo/effects/recipes.h"
#include "trelo/effects/thrown.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/collision/ray.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/animation.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"
#include "vorn/timing/timing.h"

namespace trelo::characters::guard {

namespace render = vorn::render;
namespace collision = vorn::collision;
using vorn::event::CID;

const std::vector<std::string> gruntSounds = {"Grunt2.wav", "Grunt3.wav", "Grunt4.wav",
                                              "Grunt5.wav", "Grunt6.wav"};

namespace {

// Atomic so that a test can call SetNow while frame handlers on other tasks are reading the clock;
// null selects steady_clock.
std::atomic<NowFunc> nowFunc{nullptr};

Clock::time_point now() {
  const auto f = nowFunc.load();
  return f ? f() : Clock::now();
}

// Null both for an empty pointer and for an entity that is not a Goon, so every handler below can
// simply return.
Goon* goonOf(const std::shared_ptr<vorn::event::Entity>& e) {
  return dynamic_cast<Goon*>(e.get());
}

// What sight stops at or looks for, in the order the rays report them.
constexpr std::array<Label, 4> sightLabels = {class_::WallLabel, class_::PlayerLabel,
                                              class_::SmokeLabel, class_::CoverLabel};

// angle is where the first fan starts, in degrees; (x1, y1) and (x2, y2) are the origins of the
// two fans.
struct Cones {
  double angle;
  double x1, y1, x2, y2;
};

// The two cones of a facing, from the guard's position (x, y).
Cones conesFor(const std::string& dir, double x, double y) {
  if (dir == "DN") return {45, x + 6, y + 2, x + 10, y + 2};
  if (dir == "UP") return {225, x + 6, y - 2, x + 10, y - 2};
  if (dir == "LT") return {135, x + 6, y - 2, x + 6, y + 2};
  return {315, x + 10, y - 2, x + 10, y + 2};
}

// Offsets from the guard's position to where shots leave; an unknown facing fires like RT from (x
// + 16, y).
std::pair<double, double> muzzleFor(const std::string& dir) {
  if (dir == "DN") return {8, 8};
  if (dir == "UP") return {8, -8};
  if (dir == "LT") return {0, 0};
  return {16, 0};
}

// The point a sighting of space s makes the search point.
std::pair<double, double> searchPointOf(const collision::Space& s) {
  // For example, a 16 by 32 player space at (100, 150) gives the search point (110, 174).
  return {s.GetX() + s.GetW() / 2 + 2, s.GetY() + s.GetH() / 2 + 8};
}

// Null on failure, after logging, which makes loadAnimationMap's put reject the frame.
std::shared_ptr<render::Modifiable> frameOf(int col, int row) {
  auto s = render::ParseSubSprite(GoonSheet, col, row, 16, 32, 0);
  if (!s) {
    vorn::dlog::Error("Guard frame not loaded:", s.error().Text());
    return nullptr;
  }
  return *s;
}

std::shared_ptr<render::Modifiable> walkOf(int c) {
  // For c = 1 the list passed is {2, 1, 1, 0, 3, 1, 1, 0}.
  auto a =
      render::LoadSheetAnimation(GoonSheet, 16, 32, 0, 8, {2 * c, 1, c, 0, 2 * c + 1, 1, c, 0});
  if (!a) {
    vorn::dlog::Error("Guard walk not loaded:", a.error().Text());
    return nullptr;
  }
  return *a;
}

// The voice, or null (the error printed) when its sounds are missing.
std::shared_ptr<vorn::audio::SoundChannel> newVoice() {
  // Returns null either when there is no "game" font or when the channel cannot be made; grunt
  // treats a null voice as silence.
  const auto fonts = class_::SoundFonts();
  auto font = fonts ? fonts->Get("game") : nullptr;
  if (!font) {
    std::cout << "Goon SFX error: no \"game\" sound font" << std::endl;
    return nullptr;
  }
  auto ch = vorn::audio::GetActiveChannel(std::move(font), dorva::intrange::NewLinear(100, 350),
                                          gruntSounds);
  if (!ch) {
    std::cout << "Goon SFX error: " << ch.error().Text() << std::endl;
    return nullptr;
  }
  return std::move(*ch);
}

}  // namespace

void SetNow(NowFunc f) {
  nowFunc.store(f);
}

// Stand, pistol and rifle use sheet rows 0, 2 and 3 and walk comes from walkOf, each for RT, DN
// and UP: 12 entries. Every RT entry also gets a mirrored LT copy, for 16 in all. A single failed
// load empties the whole map.
render::Compound::Map loadAnimationMap() {
  struct pose {
    const char* word;
    int row;
  };
  const std::array<const char*, 3> dirs = {"RT", "DN", "UP"};
  render::Compound::Map m;
  const auto put = [&m](const std::string& name, std::shared_ptr<render::Modifiable> pic) {
    if (!pic) return false;
    // The copy is taken before the original is wrapped, so the flip touches only the LT picture.
    auto lt = name.ends_with("RT") ? pic->Copy() : nullptr;
    m[name] = render::NewReverting(pic);
    if (lt) {
      lt->Modify({render::FlipX});
      m[name.substr(0, name.size() - 2) + "LT"] = render::NewReverting(std::move(lt));
    }
    return true;
  };
  for (const pose p : {pose{"stand", 0}, pose{"pistol", 2}, pose{"rifle", 3}}) {
    for (int c = 0; c < 3; ++c) {
      if (!put(std::string(p.word) + dirs[c], frameOf(c, p.row))) return {};
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (!put(std::string("walk") + dirs[c], walkOf(c))) return {};
  }
  return m;
}

std::shared_ptr<Goon> NewGoon() {
  auto g = std::make_shared<Goon>();
  // Init yields the id that the record, the human layer and the space are built around, so it must
  // come first.
  const CID id = g->Init();
  static_cast<AI&>(*g) = NewAIRecord(id);
  static_cast<Human&>(*g) = NewHuman(loadAnimationMap(), "standRT", *g);
  g->SetSpace(collision::NewFullSpace(60, 60, g->W, g->H, class_::GoonLabel, id));
  // With no foot space the guard is never healed by supply zones.
  if (g->FootSpace) {
    g->FootSpace->Add(class_::SupplyLabel, collision::OnIDs(healGoon));
  }
  g->firearm = tools::firearms::NewRifle();

  {
    const auto lock = g->Lock();
    std::lock_guard l(*lock);
    g->SetMaxHealth(70);
    g->SetHealth(70);
    g->Speed = vorn::physics::NewVector(1, 1);
    g->SetMass(64);
    g->DefWaitTime = 50;
    g->DefWanderTime = 100;
    g->DefSwitchTime = 1500;
    g->WaitTimeRand = 10;
    g->WanderTimeRand = 20;
    g->SwitchTimeRand = 200;
    g->WaitTime = 50;
    g->WanderTime = 100;
    g->SwitchTime = 1500;
    g->sightAngle = 315;
    g->HearingRadius = 64;
    g->standAnim = "stand";
  }
  g->SFXCh = newVoice();
  g->gruntChance = 0.003;

  if (g->R) ui::Draw(g->R, vorn::alg::TruncToInt64(g->Y()) + 32);

  const auto anim = g->Status ? g->Status->animation : nullptr;
  if (anim) {
    // The heat overlay is a recoloured copy of the guard's own compound, attached to the guard's
    // point 16 px up, so ShowPicture can keep both on the same picture.
    auto heat = std::dynamic_pointer_cast<render::Compound>(anim->Copy());
    if (heat) {
      heat->Modify({render::ColorBalance(500, -70, -70)});
      heat->SetVec(heat->Attach(static_cast<const vorn::entities::Point&>(*g), 0, -16));
      g->overlayAnim = heat;
      g->overlay = heat;
    }
  }
  // Goggles switched on earlier fired their event before this guard existed, so the overlay is lit
  // here directly.
  if (tools::devices::IR_IN_USE.load()) lightUpWarmBlood(id, true);

  // The goon is whole: from here on frames and hits may reach it.
  BindAI(id);
  id.Bind(lightUpWarmBlood, "IRGoggles");
  id.Bind(flashGoon, "FlashHit");
  id.Bind(effectFactorBindable(class_::FireLabel, 1.0), "FireHit");
  id.Bind(goonFragG, "FragHit");
  for (const auto& [name, fn] : effectedBindings()) id.Bind(fn, name);
  return g;
}

std::shared_ptr<Goon> PlaceGoonOn(std::vector<Point> route,
                                  std::shared_ptr<const Weights> weights) {
  auto g = NewGoon();
  const auto lock = g->Lock();
  std::lock_guard l(*lock);
  g->PatrolPoints = std::move(route);
  if (!g->PatrolPoints.empty()) {
    const auto first = g->PatrolPoints.front();
    // Tiles are 16 px: a first tile (1, 1) puts the body at (16, 0) and the drawing at (16, -16).
    const double x = static_cast<double>(first.X * 16);
    const double y = static_cast<double>(first.Y * 16);
    g->SetPos(x, y - 16);
    if (g->R) g->R->SetPos(x, y - 32);
  }
  g->LevelWeights = std::move(weights);
  g->State = PatrollingState;
  return g;
}

// Modes

void Goon::HitPatrolPoint() {
  std::lock_guard l(recordLock());
  // Only AlertState moves on; any other state is left as it is.
  if (State == AlertState) State = WanderingState;
}

void Goon::SetAlert() {
  std::lock_guard l(recordLock());
  // Refused while idle, reserved, blinded, raising the alarm or engaging, so an alert cannot pull
  // a guard out of those states.
  switch (State.load()) {
    case IdleState:
    case ReservedState:
    case BlindedState:
    case AlarmState:
    case EngageState:
      return;
    default:
      break;
  }
  State = AlertState;
  DefWaitTime = 20;
  Speed = vorn::physics::NewVector(2, 2);
  SwitchTime = -1;
  standAnim = firearm.Anim;
  // The path is rebuilt while the record lock is still held.
  NewAStar(*this);
}

// Refused only while blinded. It restores SwitchTime but leaves standAnim, so a guard moving from
// alert to caution keeps its weapon pose.
void Goon::SetCaution() {
  std::lock_guard l(recordLock());
  if (State == BlindedState) return;
  State = CautionState;
  DefWaitTime = 30;
  Speed = vorn::physics::NewVector(1, 1);
  SwitchTime = DefSwitchTime;
}

void Goon::SetNormal() {
  std::lock_guard l(recordLock());
  if (State == BlindedState) return;
  // A coin flip between wandering and patrolling; SwitchTime is not reset here.
  State = vorn::alg::Uniform() < 0.5 ? WanderingState : PatrollingState;
  DefWaitTime = 50;
  Speed = vorn::physics::NewVector(1, 1);
  standAnim = "stand";
}

// Health

std::int64_t Goon::ApplyResistance(Label kind, std::int64_t amount) {
  // Binding is offered at a tenth of its amount (Bind 50 offers 5.0) and sleep at full. For both
  // kinds the damage is 0 whether or not the status was taken; the particle appears only when it
  // was.
  if (kind != class_::BindLabel && kind != class_::SleepLabel) return amount;
  const double offer =
      kind == class_::BindLabel ? 0.1 * static_cast<double>(amount) : static_cast<double>(amount);
  if (ConsumeStatus(kind, offer)) {
    effects::StatusParticle(X(), Y(), kind)->Generate(ui::WorldStackLevel);
  }
  return 0;
}

bool Goon::Hurt(std::int64_t damage) {
  std::lock_guard l(recordLock());
  // The gradient is scaled before the damage is applied, and the record lock is held through
  // Healthy::Hurt.
  if (Status && Status->slept) Status->stunGradient *= 0.8;
  return Healthy::Hurt(damage);
}

void Goon::Die() {
  // The guard's own id: an id of 0 would unbind every handler of the scene.
  const CID id = *this;
  id.UnbindAll();
  // From here on each frame runs fadeGoon instead of the AI.
  id.Bind(fadeGoon, "EnterFrame");
}

// The foot space carries the guard's id; the supply id is ignored.
void healGoon(std::int64_t footID, std::int64_t) {
  const auto e = CID(footID).E();
  if (auto* g = goonOf(e)) g->Heal(1);
}

std::int64_t goonFragG(CID id, const std::any&) {
  const auto e = id.E();
  if (auto* g = goonOf(e)) g->Hurt(5);
  return 0;
}

std::int64_t flashGoon(CID id, const std::any&) {
  const auto e = id.E();
  auto* g = goonOf(e);
  if (g == nullptr) return 0;
  const auto lock = g->Lock();
  std::lock_guard l(*lock);
  if (g->State == BlindedState) return 0;
  g->State = BlindedState;
  // A weak pointer keeps the delay from holding a dropped guard alive. If the guard still exists,
  // the recovery sets WanderingState whatever its state is at that moment.
  StartDelay(flashTime, [w = std::weak_ptr<vorn::event::Entity>(e)] {
    auto alive = w.lock();
    if (auto* gg = goonOf(alive)) {
      const auto lk = gg->Lock();
      std::lock_guard l2(*lk);
      gg->State = WanderingState;
    }
  });
  return 0;
}

// For a guard that dies at 0 health, the fade goes 0, 2, ... 250 as Health falls by 2 each frame
// to -200, which takes 101 frames; at -202 it is removed.
std::int64_t fadeGoon(CID id, const std::any&) {
  const auto e = id.E();
  auto* g = goonOf(e);
  if (g == nullptr) return 0;
  const auto lock = g->Lock();
  std::unique_lock l(*lock);
  const auto health = g->GetHealth();
  if (health >= -200) {
    if (g->Status && g->Status->animation) {
      g->Status->animation->Modify(
          {render::Fade(vorn::alg::TruncToInt64(-1.25 * static_cast<double>(health)))});
    }
    g->SetHealth(health - 2);
    return 0;
  }
  const double x = g->X(), y = g->Y();
  if (g->R) g->R->UnDraw();
  if (g->FootSpace) collision::Remove(g->FootSpace->GetSpace());
  if (g->Space) collision::Remove(g->Space);
  // Unbinding here stops fadeGoon itself, so removal happens once.
  id.UnbindAll();
  static_cast<vorn::physics::Vector&>(*g).SetPos(-1000, -1000);
  // The pickup, noise, entity drop and counter run after the lock is released.
  l.unlock();

  effects::NewPickup(x, y, RifleBonus, 1,
                     render::NewColorBox(16, 16, render::Color::RGBA(10, 10, 10, 255)));
  // The noise is triggered on its own task rather than inside this frame handler.
  task::Spawn([x, y] { vorn::event::Trigger("Noise", tools::firearms::NoisePayload{x, y, 4}); });
  vorn::event::DropEntity(id);
  stat::Inc("EnemyKilled");
  return 0;
}

// Pictures

std::string Goon::Picture() const {
  const auto anim = Status ? Status->animation : nullptr;
  // Empty when there is no status or no animation.
  return anim ? anim->Get() : std::string();
}

void Goon::ShowPicture(const std::string& name) {
  if (Status && Status->animation) (void)Status->animation->Set(name);
  // Set results are ignored; the overlay simply follows the same name.
  if (overlayAnim) (void)overlayAnim->Set(name);
}

void Goon::UpdateAnimation() {
  std::lock_guard l(recordLock());
  const auto [x, y] = MoveDir.GetPos();
  const auto old = GetDir();
  std::string dir = old;
  // The larger axis wins and ties go to the vertical; components within 0.001 of zero keep the old
  // facing. For example, MoveDir (-2, 1) gives LT.
  if (std::abs(x) > std::abs(y)) {
    if (x < -0.001) dir = "LT";
    if (x > 0.001) dir = "RT";
  } else {
    if (y < -0.001) dir = "UP";
    if (y > 0.001) dir = "DN";
  }
  SetDir(dir);
  // The walk is shown only when the facing changes, not on every moving frame.
  if (dir != old) ShowPicture("walk" + dir);
}

// Sight and attack

void Goon::grunt() {
  // SFXCh is copied so the spawned task keeps the channel alive.
  auto ch = SFXCh;
  // A guard without a voice stays quiet.
  if (!ch) return;
  const vorn::physics::Vector pos = static_cast<const vorn::entities::Point&>(*this);
  // Sending happens on its own task, so Look never waits for the voice.
  task::Spawn([ch = std::move(ch), pos] {
    const auto i = vorn::alg::Below(static_cast<std::int64_t>(gruntSounds.size()));
    std::shared_ptr<const vorn::audio::ChannelSignal> sig =
        std::make_shared<vorn::audio::PosSignal>(i, pos.X(), pos.Y());
    // Taken by the voice, or dropped when the scene ends first.
    task::Select().Send(*ch, std::move(sig)).Clear(vorn::timing::ClearDelayCh).Wait();
  });
}

void Goon::Look() {
  bool doGrunt = false;
  {
    std::lock_guard l(recordLock());
    if (Delta.Magnitude() != 0) {
      UpdateAnimation();
    } else if (const auto name = standAnim + GetDir(); Picture() != name) {
      ShowPicture(name);
    }
    // After a grunt the chance for the next frame jumps to 0.5, and any frame without one resets
    // it to 0.003, so grunts tend to come in runs.
    if (vorn::alg::Uniform() < gruntChance) {
      doGrunt = true;
      gruntChance = 0.5;
    } else {
      gruntChance = 0.003;
    }
  }
  if (doGrunt) grunt();
  {
    std::lock_guard l(recordLock());
    const auto s = State.load();
    if (s == ReservedState || s == BlindedState || s == FleeState) return;
    const auto maxHealth = GetMaxHealth();
    // With 70 max health, 69/70 ≈ 0.986 is below 0.99, so a guard that has not fled before flees
    // at its first point of damage.
    if (!HasFled && maxHealth > 0 &&
        static_cast<double>(GetHealth()) / static_cast<double>(maxHealth) < 0.99) {
      State = FleeState;
      Path = {};
      return;
    }
  }
  // A sighting ends the frame's checks, so the incendiary check and the Engage-to-Alert drop run
  // only when nothing was seen.
  if (sight()) return;
  incendiaryCheck();
  std::lock_guard l(recordLock());
  if (State == EngageState) State = AlertState;
}

bool Goon::sight() {
  Cones c{};
  {
    std::lock_guard l(recordLock());
    c = conesFor(GetDir(), X(), Y());
    sightAngle = c.angle;
  }
  const collision::Cone cones[] = {{c.x1, c.y1, c.angle, 45, 7, 110},
                                   {c.x2, c.y2, c.angle + 45, 45, 7, 110}};
  const auto seen = collision::ConeCastsSingleLabels(cones, sightLabels);
  // The first player or cover result ends the scan; wall and smoke results fall through.
  for (const auto& p : seen) {
    if (p.IsNil()) continue;
    const auto label = p.Zone->GetLabel();
    if (label == class_::PlayerLabel) {
      vorn::dlog::Warn("Saw Player");
      std::lock_guard l(recordLock());
      std::tie(PlayerX, PlayerY) = searchPointOf(*p.Zone);
      // A waiting guard keeps waiting. An alerted or engaging one broadcasts "Alert" at the search
      // point and engages. Any other state starts a short wait, an eighth of DefWaitTime, that
      // leads into AlarmState.
      switch (State.load()) {
        case WaitState:
          break;
        case AlertState:
        case EngageState:
          vorn::event::Trigger("Alert", std::vector<double>{PlayerX, PlayerY});
          State = EngageState;
          break;
        default:
          State = WaitState;
          WaitTime = DefWaitTime / 8;
          AfterWaitState = AlarmState;
      }
      return true;
    }
    if (label == class_::CoverLabel) {
      vorn::dlog::Warn("Saw Placed Cover");
      std::lock_guard l(recordLock());
      std::tie(PlayerX, PlayerY) = searchPointOf(*p.Zone);
      if (State != WaitState) State = EngageState;
      return true;
    }
  }
  return false;
}

void Goon::incendiaryCheck() {
  // The clock is read before the lock is taken.
  const auto t = now();
  double x = 0, y = 0, px = 0, py = 0;
  {
    std::lock_guard l(recordLock());
    if (State != AlertState && State != CautionState) return;
    if (t - lastGrenadeThrown <= grenadeInterval) return;
    // The timestamp is reset even if no grate is found, so the probe runs at most once per
    // grenadeInterval.
    lastGrenadeThrown = t;
    x = X();
    y = Y();
    px = PlayerX;
    py = PlayerY;
  }
  const auto probe = collision::NewUnassignedSpace(px, py, 0.1, 0.1);
  // Each grate under a tiny probe at the search point throws one incendiary from the guard to that
  // point.
  for (const auto& s : collision::DefTree()->Hits(probe)) {
    if (s->GetLabel() != class_::GrateLabel) continue;
    const auto g = tools::grenades::NewIncendiaryGrenade();
    effects::NewThrown(x, y, px, py, g.Image ? g.Image->Copy() : nullptr, g.Effect,
                       tools::grenades::ThrownLife);
  }
}

void Goon::ReactToPlayer() {
  double x = 0, y = 0, px = 0, py = 0;
  std::string dir;
  {
    std::lock_guard l(recordLock());
    if (now() < stopFiring) return;
    x = X();
    y = Y();
    px = PlayerX;
    py = PlayerY;
    dir = GetDir();
  }
  vorn::dlog::Warn("Reacting to Player");
  const auto [dx, dy] = muzzleFor(dir);
  // In degrees, from the muzzle. A guard at (100, 50) facing RT fires from (116, 50), so a target
  // at (116, 80) gives atan2(30, 0) = 90.
  const double angle = std::atan2(py - (y + dy), px - (x + dx)) * 180 / std::numbers::pi;
  // The rifle is set once while building; firing waits for the firing
  // channel, so it runs without the lock.
  const auto hit = firearm.Fire(x + dx, y + dy, angle, Status ? Status->ID() : CID{});
  std::lock_guard l(recordLock());
  if (!hit.IsNil()) {
    const auto label = hit.Zone->GetLabel();
    // This relies on the enemy labels being numbered in a run from GoonLabel to OrbLabel; hitting
    // one holds fire for holdFire.
    if (label >= class_::GoonLabel && label <= class_::OrbLabel) stopFiring = now() + holdFire;
  }
  if (const auto name = standAnim + GetDir(); Picture() != name) ShowPicture(name);
}

}  // namespace trelo::characters::guard
