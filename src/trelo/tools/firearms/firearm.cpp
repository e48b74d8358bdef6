/*
 * Implements the locked label and upgrade containers that a firearm's copies share, the hit and
 * spray effect tables, and the three firing functions a Firearm can point to. Fire hands off to
 * the stored function. gunFire casts a ray, draws a timed tracer, starts particles on their own
 * tasks, sends "onHit" and "push" to what was hit and recoil to the shooter, then sends the sound
 * and a global "Noise". sprayFire starts the loaded kind's spray, and stab hits each space along a
 * short ray. Every path ends in shotSound, which sends a positional request to FiringCh.
 */
#include "trelo/tools/firearms/firearm.h"

#include <algorithm>
#include <unordered_map>

#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/class/layer.h"
#include "trelo/effects/reactions.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"

namespace trelo::tools::firearms {

namespace c = class_;
namespace collision = vorn::collision;
namespace physics = vorn::physics;
using vorn::event::CID;

// LabelSet and UpgradeList

bool LabelSet::Has(Label l) const {
  // Every LabelSet method locks mu_, because the copies of a firearm share one set and may use it
  // from different tasks.
  std::lock_guard lock(mu_);
  return s_.contains(l);
}

bool LabelSet::Insert(Label l) {
  std::lock_guard lock(mu_);
  // The second member of insert's result is false for a duplicate, which is left out.
  return s_.insert(l).second;
}

std::size_t LabelSet::Len() const {
  std::lock_guard lock(mu_);
  return s_.size();
}

std::vector<Label> LabelSet::Labels() const {
  std::lock_guard lock(mu_);
  // Copied out under the lock; std::set gives ascending order.
  return {s_.begin(), s_.end()};
}

void UpgradeList::Append(std::shared_ptr<Upgrade> u) {
  std::lock_guard lock(mu_);
  us_.push_back(std::move(u));
}

std::vector<std::shared_ptr<Upgrade>> UpgradeList::Items() const {
  std::lock_guard lock(mu_);
  // Returns the vector by value, so callers can walk it without holding the lock.
  return us_;
}

std::size_t UpgradeList::Len() const {
  std::lock_guard lock(mu_);
  return us_.size();
}

// The channel and the effect tables

task::SharedSlot<vorn::audio::SoundChannel>& FiringCh =
    *new task::SharedSlot<vorn::audio::SoundChannel>;

// shotSound counts into this list: a firearm with soundIndex 4 and sounds 3 picks one of the three
// explosion files.
const std::vector<std::string> firingSounds = {
    "Gunshot_1.wav",   "Gunshot_2.wav",   "Wave_1.wav",      "Knife_1.wav",
    "Explosion_1.wav", "Explosion_2.wav", "Explosion_3.wav",
};

namespace {

using Recipe = effects::Generator (*)(double x, double y, double angle);
using SprayRecipe = effects::Generator (*)(double x, double y, double angle, std::int64_t spread,
                                           std::int64_t length, std::int64_t damage, CID user);

// The particles of a bullet's hit on a body, by bullet kind.
const std::unordered_map<Label, Recipe> shotEffectMap = {
    {c::BindLabel, effects::Blood},   {c::SleepLabel, effects::Blood},
    {c::PierceLabel, effects::Blood}, {c::NormalLabel, effects::Blood},
    {c::LaserLabel, effects::Blood},
};

// The spray of each spray kind.
const std::unordered_map<Label, SprayRecipe> sprayEffectMap = {
    {c::OilLabel, effects::OilSpray},
    {c::FireLabel, effects::FireSpray},
    {c::WaterLabel, effects::ExtinguisherSpray},
    {c::TreloLabel, effects::TreloSpray},
    {c::SmokeLabel, effects::SmokeSpray},
};

// What a bullet passes through besides its shooter.
constexpr Label shotIgnores[] = {c::PickupLabel, c::TreloLabel, c::WaterLabel,
                                 c::FireLabel,   c::OilLabel,   c::FloorLabel};

// Called after each tracer is drawn; SetTracerUndraw swaps it, and the atomic lets a test swap it
// while shots run on other tasks.
std::atomic<UndrawAfterFunc> tracerUndraw{vorn::render::UndrawAfter};

// The result for a miss, a sprayer or the empty firearm: (0, 0) with no zone.
collision::Point emptyPoint() {
  return collision::Point(0, 0, nullptr);
}

// Starts the recipe's particles on the world level on a task of their own.
// The recipe itself is made on the firing task, so its draws from the
// process-wide generator follow the shot's in a fixed order.
void startEffect(effects::Generator gen) {
  // A null generator starts nothing.
  if (!gen) return;
  // The generator is moved into the task, which then owns it.
  task::Spawn([gen = std::move(gen)] { gen->Generate(ui::WorldStackLevel); });
}

// The shot sound request at (x, y), waiting until the channel takes it.
void shotSound(const Firearm& f, double x, double y) {
  // A sounds value of 0 is raised to 1, so Below never gets zero and the offset range is never
  // empty.
  const std::int64_t index = f.soundIndex + vorn::alg::Below(std::max<std::int64_t>(f.sounds, 1));
  auto ch = FiringCh.load();
  // Without a channel the shot still counts; only its sound is skipped.
  if (!ch) {
    vorn::dlog::Warn("No firing channel; the shot's sound is skipped");
    return;
  }
  vorn::audio::Send(ch, std::make_shared<vorn::audio::PosSignal>(index, x, y));
}

// A firearm without the shared force, such as the knife or the empty one, pushes with 0.
double forceOf(const Firearm& f) {
  return f.force ? f.force->load(std::memory_order_relaxed) : 0;
}

}  // namespace

collision::Point Firearm::Fire(double x, double y, double angle, CID owner) const {
  // The empty firearm has no fire function and returns the empty point.
  if (!fire) return emptyPoint();
  return fire(*this, x, y, angle, owner);
}

collision::Point gunFire(const Firearm& f, double x, double y, double angle, CID owner) {
  const double spread = static_cast<double>(f.Spread.Load());
  // With Spread 5 and angle 90, a Uniform draw of 0.25 gives 90 + 2.5 - 5 = 87.5 degrees.
  const double shotAngle = angle + vorn::alg::Uniform() * 2 * spread - spread;
  const physics::Vector shot = physics::AngleVector(shotAngle);

  // The shooter's own id is ignored along with the shotIgnores labels, so a shot never stops on
  // its shooter.
  const CID ids[] = {owner};
  collision::Point hit =
      collision::RayCastSingleIgnore(x, y, shotAngle, ShotLength, ids, shotIgnores);

  const Label kind = f.AmmoType;
  // On a miss the tracer runs the full 640 pixels; a hit shortens it to the hit point.
  double endX = x + shot.X() * ShotLength, endY = y + shot.Y() * ShotLength;
  if (!hit.IsNil()) {
    endX = hit.X();
    endY = hit.Y();
  }
  auto tracer = vorn::render::NewLine(x, y, endX, endY, AmmoColor(kind));
  ui::Draw(tracer, c::DrawParticle(physics::NewVector(x, y)));

  const double force = forceOf(f);
  if (!hit.IsNil()) {
    const Label hitLabel = hit.Zone->GetLabel();
    // Humans get the kind's hit effect; anything else gets debris.
    if (hitLabel == c::PlayerLabel || hitLabel == c::GoonLabel || hitLabel == c::OtherHumanLabel) {
      // All five bullet kinds map to Blood; any other kind only logs a warning.
      if (const auto it = shotEffectMap.find(kind); it != shotEffectMap.end()) {
        startEffect(it->second(hit.X(), hit.Y(), angle));
      } else {
        vorn::dlog::Warn("No hit effect for ammunition kind", kind);
      }
    } else {
      startEffect(effects::Debris(hit.X(), hit.Y(), angle));
    }
    const CID target = hit.Zone->GetCID();
    // The target gets the loaded kind and the current Damage, then a push along the shot with the
    // shared force.
    target.Trigger("onHit", effects::OnHitPayload{kind, f.Damage.Load()});
    target.Trigger("push", physics::ForceVector(shot.Copy(), force));
  }
  // The recoil pushes the shooter the opposite way with the same force, hit or miss.
  owner.Trigger("push", physics::ForceVector(shot.Copy().Rotate(180), force));

  tracerUndraw.load()(std::move(tracer), TracerTime);
  shotSound(f, x, y);
  // The Noise comes after the sound request, which waits for the channel to take it.
  vorn::event::Trigger("Noise", NoisePayload{x, y, f.Volume.Load()});
  return hit;
}

collision::Point sprayFire(const Firearm& f, double x, double y, double angle, CID owner) {
  const Label kind = f.AmmoType;
  if (const auto it = sprayEffectMap.find(kind); it != sprayEffectMap.end()) {
    // The recipe gets the spray width, the duration from Range, the damage and the shooter, in
    // that order.
    startEffect(it->second(x, y, angle, f.Spread, f.Range, f.Damage, owner));
  } else {
    vorn::dlog::Warn("No spray for ammunition kind", kind);
  }
  shotSound(f, x, y);
  return emptyPoint();
}

collision::Point stab(const Firearm& f, double x, double y, double angle, CID owner) {
  // Every point within StabLength (20 pixels), not just the first one.
  auto met = collision::RayCast(x, y, angle, StabLength);
  for (const auto& p : met) {
    const Label l = p.Zone->GetLabel();
    // Doors, standing feet, floor and the player are never stabbed.
    if (l == c::DoorLabel || l == c::StandingFootLabel || l == c::FloorLabel ||
        l == c::PlayerLabel) {
      continue;
    }
    // The stab starts inside the holder's own foot or body in some poses.
    const CID target = p.Zone->GetCID();
    if (target == owner) continue;
    // The player is already skipped above, so blood goes only to goons and other humans.
    if (l == c::GoonLabel || l == c::OtherHumanLabel) {
      startEffect(effects::Blood(p.X(), p.Y(), angle));
    } else {
      startEffect(effects::Debris(p.X(), p.Y(), angle));
    }
    // The knife always hits as PierceLabel for 10, whatever f.Damage holds.
    target.Trigger("onHit", effects::OnHitPayload{c::PierceLabel, 10});
  }
  shotSound(f, x, y);
  // Returns the first point met, whether or not that point was skipped above.
  if (met.empty()) return emptyPoint();
  return met.front();
}

vorn::event::Bindable setAmmoType(Label kind) {
  // The kind is captured by value; ResultKeep keeps the handler bound for later clicks.
  return [kind](CID, const std::any&) -> std::int64_t {
    vorn::event::Trigger("PlayerSwapAmmo", kind);
    return vorn::event::ResultKeep;
  };
}

void SetTracerUndraw(UndrawAfterFunc f) {
  // Null puts back render::UndrawAfter.
  tracerUndraw.store(f ? f : vorn::render::UndrawAfter);
}

}  // namespace trelo::tools::firearms
