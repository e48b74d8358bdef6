/*
 * Implements the status model in three stages. ConsumeStatus pushes one of three gradients by a
 * random draw whose chance depends on the current gradients. Update runs once per frame under the
 * character's record lock: it applies conversions, decays and caps the gradients, then walks a
 * fixed table that switches six statuses on or off with a gap between the start and stop values,
 * and returns the damage for the frame. effectedEnterFrame passes that damage to the entity's Hurt
 * only after the lock is released. The binding helpers turn hit events and foot collisions into
 * ConsumeStatus offers, and start and stop events go either to the id or to the function set with
 * SetStatusEventFunc.
 */
#include "trelo/characters/status.h"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include "trelo/characters/character.h"
#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace trelo::characters {

using vorn::render::Color;

// Each tint has alpha 200, so the underlying picture still shows through the colour.
const vorn::render::Modification ModWet = vorn::render::ApplyColor(Color::RGBA(0, 0, 255, 200));
const vorn::render::Modification ModOnFire = vorn::render::ApplyColor(Color::RGBA(255, 0, 0, 200));
const vorn::render::Modification ModOiled =
    vorn::render::ApplyColor(Color::RGBA(100, 100, 100, 200));
const vorn::render::Modification ModTreloed =
    vorn::render::ApplyColor(Color::RGBA(0, 255, 255, 200));
const vorn::render::Modification ModStunned =
    vorn::render::ApplyColor(Color::RGBA(255, 255, 0, 200));
const vorn::render::Modification ModSlept = vorn::render::ApplyColor(Color::RGBA(255, 0, 255, 200));

namespace {

// One row of the status table. side is +1 for the positive end of the
// gradient and -1 for the negative one: the status starts when side x
// gradient > startAt and stops when side x gradient < stopAt.
struct statusRow {
  bool Effected::*flag;
  // Two rows read each gradient, one per side, so one Update can stop one status of a gradient and
  // start the other: a wet character whose moisture falls to -0.6 gets WetStop and then FireStart.
  double Effected::*gradient;
  double side;
  // startAt is above stopAt, which leaves a band where the flag keeps whatever it was: wet starts
  // only above 0.55 and stops only below 0.4, so a moisture of 0.5 changes nothing.
  double startAt;
  double stopAt;
  std::vector<vorn::render::Modification> tint;
  const char* startEvent;
  const char* stopEvent;
};

// The rows in the order they are tested each frame.
const std::array<statusRow, 6>& statusTable() {
  // The rows are built once, and thread-safely, on first use as a function-local static; their
  // order fixes the event order within a frame, so wet and stunned starting together give WetStart
  // before StunStart.
  static const std::array<statusRow, 6> rows = {{
      {&Effected::wet, &Effected::moistureGradient, 1, 0.55, 0.4, {ModWet}, "WetStart", "WetStop"},
      {&Effected::onFire,
       &Effected::moistureGradient,
       -1,
       0.55,
       0.4,
       {ModOnFire},
       "FireStart",
       "FireStop"},
      {&Effected::oiled, &Effected::oilGradient, 1, 0.55, 0.4, {ModOiled}, "OilStart", "OilStop"},
      {&Effected::treloed,
       &Effected::oilGradient,
       -1,
       0.55,
       0.4,
       {ModTreloed},
       "TreloStart",
       "TreloStop"},
      {&Effected::stunned,
       &Effected::stunGradient,
       1,
       0.55,
       0.3,
       {ModStunned},
       "StunStart",
       "StunStop"},
      {&Effected::slept,
       &Effected::stunGradient,
       -1,
       0.55,
       0.3,
       {ModSlept},
       "SleepStart",
       "SleepStop"},
  }};
  return rows;
}

// The event sink is an atomic shared pointer, so SetStatusEventFunc can replace it while Update is
// loading it; an empty pointer means trigger on the id.
std::atomic<std::shared_ptr<const StatusEventFunc>>& eventFunc() {
  static std::atomic<std::shared_ptr<const StatusEventFunc>> f;
  return f;
}

void statusEvent(vorn::event::CID id, const std::string& name) {
  // The sink is loaded once, so a single event goes to one function even if the sink is replaced
  // at the same moment.
  if (auto custom = eventFunc().load()) {
    (*custom)(id, name);
    return;
  }
  id.Trigger(name);
}

void decayAndCap(double& g) {
  g *= statusDecay;
  if (g > 1) g = 1;
}

}  // namespace

void SetStatusEventFunc(StatusEventFunc f) {
  // An empty function is stored as nullptr, so statusEvent falls back to Trigger and never calls
  // an empty std::function.
  eventFunc().store(f ? std::make_shared<const StatusEventFunc>(std::move(f)) : nullptr);
}

Effected::Effected(std::shared_ptr<vorn::render::Compound> anim, vorn::event::CID id,
                   RecordLockPtr lock)
    : animation(std::move(anim)),
      mu_(lock ? std::move(lock) : std::make_shared<RecordLock>()),
      id_(id) {}

bool Effected::ConsumeStatus(Label kind, double amount) {
  // Amounts are scaled down a great deal: an offer of 1000 moves a gradient by 0.1.
  const double x = amount * statusAmountScale;
  bool taken = false;
  {
    std::lock_guard g(*mu_);
    // Snapshot the gradients before any change. Each chance is 0.05 x (8 ± 7 x a sum): at rest
    // that is 0.4; water on moisture 0.5 and oil 0.2 gives 0.05 x 3.1 = 0.155; water on moisture 1
    // and oil 0.15 goes negative and is never taken; fire on moisture and oil both 1 gives 1.1 and
    // is always taken.
    const double m = moistureGradient, o = oilGradient;
    const auto draw = [](double chance) { return vorn::alg::Uniform() < chance; };
    switch (kind) {
      case class_::BindLabel:
        // Because && short-circuits, a stunned character refuses bind without drawing, so the
        // shared generator is left untouched; the same holds for sleep while asleep.
        if (!stunned && draw(statusBaseChance)) {
          stunGradient += x;
          taken = true;
        }
        break;
      case class_::SleepLabel:
        // Sleep is still drawn for while stunned; only slept blocks it.
        if (!slept && draw(statusBaseChance)) {
          stunGradient -= x;
          taken = true;
        }
        break;
      case class_::WaterLabel:
        if (draw(statusBaseChance * (8 - 7 * (m + o)))) {
          moistureGradient += x;
          taken = true;
        }
        break;
      case class_::OilLabel:
        if (draw(statusBaseChance * (8 - 7 * (m - o)))) {
          oilGradient += x;
          taken = true;
        }
        break;
      case class_::FireLabel:
        if (draw(statusBaseChance * (8 + 7 * (m + o)))) {
          moistureGradient -= x;
          taken = true;
        }
        break;
      case class_::TreloLabel:
        if (draw(statusBaseChance * (8 - 7 * (o - m)))) {
          oilGradient -= x;
          taken = true;
        }
        break;
      // Every other label, pierce included, is refused without a draw.
      default:
        break;
    }
  }
  vorn::dlog::Verb("We were hit with particle of ", kind, " and it was consumed:", taken);
  return taken;
}

std::optional<std::int64_t> Effected::Update() {
  std::lock_guard g(*mu_);
  // Conversions, on the flags as the last frame left them.
  if (oiled && onFire) {
    moistureGradient -= oilGradient * (1 - OIL_CONVERSION);
    oilGradient *= OIL_CONVERSION;
  }
  if (wet && treloed) {
    // Moisture 0.6 with oil -0.7 gives oil -0.76 and moisture 0.54, so water feeds the trelo.
    oilGradient -= moistureGradient * (1 - WATER_CONVERSION);
    moistureGradient *= WATER_CONVERSION;
  }
  // Stun -0.7 becomes -0.56, which pulls a sleeper toward waking.
  if (slept && (treloed || onFire)) stunGradient *= SLEEP_CONVERSION;

  // Decay runs before the thresholds are tested, so 0.5505 becomes 0.5499495 and does not start
  // wet.
  decayAndCap(moistureGradient);
  decayAndCap(oilGradient);
  decayAndCap(stunGradient);

  vorn::dlog::Verb("Players moisture is", moistureGradient);
  vorn::dlog::Verb("Players oil is", oilGradient);
  vorn::dlog::Verb("Players stun is", stunGradient);

  // Start and stop events go out under the lock, so they leave in the order
  // the statuses change even when updates overlap.
  for (const auto& row : statusTable()) {
    bool& flag = this->*row.flag;
    const double v = row.side * (this->*row.gradient);
    // The comparisons are strict: exactly 0.55 does not start a status and exactly 0.4 does not
    // stop one.
    if (!flag && v > row.startAt) {
      flag = true;
      if (animation) animation->Modify(row.tint);
      statusEvent(id_, row.startEvent);
    } else if (flag && v < row.stopAt) {
      flag = false;
      // RevertAll also drops the tints of statuses that are still on, and nothing puts them back,
      // because their flags are already set.
      if (animation) animation->RevertAll();
      statusEvent(id_, row.stopEvent);
    }
  }

  // Trelo is checked first, so while both are on only trelo does damage. Oil -0.6 gives trunc(2.4)
  // = 2; moisture -0.9 gives trunc(1.8) = 1; moisture -0.45 gives 0.
  if (treloed) return vorn::alg::TruncToInt64(-4 * oilGradient);
  if (onFire) return vorn::alg::TruncToInt64(-2 * moistureGradient);
  return std::nullopt;
}

std::shared_ptr<Effected> NewEffected(std::shared_ptr<vorn::render::Compound> anim,
                                      vorn::event::CID id) {
  // The binding is made before the record exists, and the handler looks the record up through the
  // entity each frame.
  id.Bind(effectedEnterFrame, "EnterFrame");
  RecordLockPtr lock;
  auto e = id.E();
  // Taking a Healthy entity's lock puts the status fields and that entity's own record under one
  // lock.
  if (auto* h = dynamic_cast<Healthy*>(e.get())) lock = h->Lock();
  return std::make_shared<Effected>(std::move(anim), id, std::move(lock));
}

std::int64_t effectedEnterFrame(vorn::event::CID id, const std::any&) {
  auto e = id.E();
  auto* holder = dynamic_cast<Effectoid*>(e.get());
  auto* body = dynamic_cast<Damageable*>(e.get());
  // A missing entity gives a null pointer, so both casts fail and it is skipped; ResultKeep keeps
  // the binding in every case.
  if (holder == nullptr || body == nullptr) return vorn::event::ResultKeep;
  auto eff = holder->GetEffected();
  if (!eff) return vorn::event::ResultKeep;
  // Hurt takes the lock itself and may wait (a kind's own Hurt), so it runs
  // after Update has let go of it. Status damage never calls Die.
  if (const auto damage = eff->Update()) body->Hurt(*damage);
  return vorn::event::ResultKeep;
}

vorn::event::Bindable effectFactorBindable(Label kind, double factor) {
  return [kind, factor](vorn::event::CID id, const std::any& payload) -> std::int64_t {
    // The pointer form of any_cast returns null unless the payload holds exactly an int64_t, so an
    // empty, double or bool payload is ignored.
    const auto* n = std::any_cast<std::int64_t>(&payload);
    if (n == nullptr) return vorn::event::ResultKeep;
    auto e = id.E();
    if (auto* holder = dynamic_cast<Effectoid*>(e.get())) {
      (void)holder->ConsumeStatus(kind, factor * static_cast<double>(*n));
    }
    return vorn::event::ResultKeep;
  };
}

vorn::collision::OnHit effectGroundBindable(Label kind, double factor) {
  return vorn::collision::OnIDs([kind, factor](std::int64_t self, std::int64_t) {
    auto e = vorn::event::CID(self).E();
    auto* consumer = dynamic_cast<effects::EffectConsumer*>(e.get());
    if (consumer == nullptr) return;
    // Each contact offers factor x 65, which with factor 1 moves the gradient by 0.0065; a puff
    // appears only when the offer is taken.
    if (consumer->ConsumeStatus(kind, factor * tileEffectRate)) {
      effects::StatusParticle(consumer->GetX(), consumer->GetY(), kind)
          ->Generate(ui::WorldStackLevel);
    }
  });
}

const std::unordered_map<std::string, vorn::event::Bindable>& effectedBindings() {
  static const std::unordered_map<std::string, vorn::event::Bindable> m = {
      {"EnterFrame", effectedEnterFrame},
  };
  return m;
}

const vorn::collision::OnHitMap& humanoidCollisionBindings() {
  // The map is built once by a lambda that runs at first use and is never changed afterwards.
  static const vorn::collision::OnHitMap m = [] {
    vorn::collision::OnHitMap out;
    for (Label l : {class_::WaterLabel, class_::FireLabel, class_::TreloLabel, class_::OilLabel,
                    class_::BindLabel, class_::SleepLabel}) {
      out[l] = effectGroundBindable(l, 1);
    }
    return out;
  }();
  return m;
}

}  // namespace trelo::characters
