// test-label: unit
#include "trelo/characters/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/poll.h"
#include "trelo/characters/fixture_test.h"
#include "trelo/class/labels.h"
#include "vorn/event/bus.h"
#include "vorn/render/golden.h"

namespace trelo::characters {
namespace {

using namespace std::chrono_literals;

// The status record's fields, read or written under its lock.
struct Fields {
  // Member pointers into this mirror of the record let a table case name the gradient or flag it
  // checks.
  double moisture = 0, oil = 0, stun = 0;
  bool wet = false, onFire = false, oiled = false, treloed = false, slept = false, stunned = false;
};

void set(Effected& e, const Fields& f) {
  // Every field is written, so anything left out of a designated initializer resets to 0 or false
  // and each case starts clean.
  std::lock_guard g(*e.Lock());
  e.moistureGradient = f.moisture;
  e.oilGradient = f.oil;
  e.stunGradient = f.stun;
  e.wet = f.wet;
  e.onFire = f.onFire;
  e.oiled = f.oiled;
  e.treloed = f.treloed;
  e.slept = f.slept;
  e.stunned = f.stunned;
}

Fields get(Effected& e) {
  std::lock_guard g(*e.Lock());
  return {e.moistureGradient, e.oilGradient, e.stunGradient, e.wet, e.onFire, e.oiled,
          e.treloed,          e.slept,       e.stunned};
}

// The value that the frame's decay turns into exactly target.
double beforeDecay(double target) {
  // Dividing by 0.999 and multiplying back is not exact in doubles, so v is stepped one
  // representable value at a time, at most 64 steps, upward when the product is too small and
  // downward when it is too big, until the frame's decay gives exactly the target the boundary
  // cases need.
  double v = target / statusDecay;
  for (int i = 0; i < 64 && v * statusDecay != target; ++i) {
    v = std::nextafter(v, v * statusDecay < target ? 2.0 : -2.0);
  }
  EXPECT_EQ(v * statusDecay, target) << "no value decays to " << target;
  return v;
}

class StatusTest : public CharacterTest {
 protected:
  // Start and stop events go into a vector instead of to the bus, so they can be checked as soon
  // as Update returns.
  void SetUp() override {
    CharacterTest::SetUp();
    // The mutex is needed because the sink runs inside Update, under the record lock, on whatever
    // thread calls it.
    SetStatusEventFunc([this](vorn::event::CID, const std::string& name) {
      std::lock_guard g(mu);
      events.push_back(name);
    });
  }
  std::vector<std::string> takeEvents() {
    std::lock_guard g(mu);
    // Returns the events so far and empties the list, so each check sees only its own step.
    return std::exchange(events, {});
  }

  std::mutex mu;
  std::vector<std::string> events;
};

// Every status's thresholds, compared after the frame's decay.
TEST_F(StatusTest, ThresholdsAfterDecay) {
  // up55 is the next double above 0.55 and down40 the next one below 0.4: the nearest values on
  // the far side of each strict comparison.
  const double up55 = std::nextafter(0.55, 1.0), down40 = std::nextafter(0.4, 0.0),
               down30 = std::nextafter(0.3, 0.0);
  struct Case {
    const char* name;
    double Fields::*gradient;
    bool Fields::*flag;
    double at;  // the gradient when the table is tested
    bool before, after;
    const char* event;  // nullptr: none
  } cases[] = {
      {"wet at 0.55", &Fields::moisture, &Fields::wet, 0.55, false, false, nullptr},
      {"wet above 0.55", &Fields::moisture, &Fields::wet, up55, false, true, "WetStart"},
      {"wet stays at 0.4", &Fields::moisture, &Fields::wet, 0.4, true, true, nullptr},
      {"wet stops below 0.4", &Fields::moisture, &Fields::wet, down40, true, false, "WetStop"},
      {"fire at -0.55", &Fields::moisture, &Fields::onFire, -0.55, false, false, nullptr},
      {"fire below -0.55", &Fields::moisture, &Fields::onFire, -up55, false, true, "FireStart"},
      {"fire stays at -0.4", &Fields::moisture, &Fields::onFire, -0.4, true, true, nullptr},
      {"fire stops above -0.4", &Fields::moisture, &Fields::onFire, -down40, true, false,
       "FireStop"},
      {"oiled above 0.55", &Fields::oil, &Fields::oiled, up55, false, true, "OilStart"},
      {"oiled stays at 0.4", &Fields::oil, &Fields::oiled, 0.4, true, true, nullptr},
      {"oiled stops below 0.4", &Fields::oil, &Fields::oiled, down40, true, false, "OilStop"},
      {"trelo below -0.55", &Fields::oil, &Fields::treloed, -up55, false, true, "TreloStart"},
      {"trelo stops above -0.4", &Fields::oil, &Fields::treloed, -down40, true, false, "TreloStop"},
      {"stunned above 0.55", &Fields::stun, &Fields::stunned, up55, false, true, "StunStart"},
      {"stunned stays at 0.3", &Fields::stun, &Fields::stunned, 0.3, true, true, nullptr},
      {"stunned stops below 0.3", &Fields::stun, &Fields::stunned, down30, true, false, "StunStop"},
      {"asleep below -0.55", &Fields::stun, &Fields::slept, -up55, false, true, "SleepStart"},
      {"asleep stays at -0.3", &Fields::stun, &Fields::slept, -0.3, true, true, nullptr},
      {"asleep stops above -0.3", &Fields::stun, &Fields::slept, -down30, true, false, "SleepStop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = newTestHuman();
    auto& e = *h->GetEffected();
    Fields f;
    // The gradient is set so that after this frame's decay it equals exactly the value the table
    // is tested at.
    f.*c.gradient = beforeDecay(c.at);
    f.*c.flag = c.before;
    set(e, f);
    // Drops the events left over from building the human.
    takeEvents();
    e.Update();
    const Fields now = get(e);
    EXPECT_EQ(now.*c.gradient, c.at);
    EXPECT_EQ(now.*c.flag, c.after);
    const auto ev = takeEvents();
    if (c.event) {
      EXPECT_EQ(ev, std::vector<std::string>{c.event});
    } else {
      EXPECT_TRUE(ev.empty());
    }
  }
}

// 0.5505 x 0.999 = 0.5499495, which is below 0.55, so a value that starts above the threshold
// before the frame still does not start wet.
TEST_F(StatusTest, MoistureJustAboveTheStartDecaysBelowIt) {
  auto h = newTestHuman();
  set(*h->GetEffected(), {.moisture = 0.5505});
  h->GetEffected()->Update();
  const Fields f = get(*h->GetEffected());
  EXPECT_DOUBLE_EQ(f.moisture, 0.5499495);
  EXPECT_FALSE(f.wet);
}

// Expected values come from the conversions traced in Update. The last case has burning-level
// moisture but onFire still false, so no conversion runs: only the last frame's flags count.
TEST_F(StatusTest, ConversionsUseLastFramesFlags) {
  struct Case {
    const char* name;
    Fields before;
    double moisture, oil, stun;  // after the conversion, before the decay
  } cases[] = {
      {"oiled and burning",
       {.moisture = -0.6, .oil = 0.8, .onFire = true, .oiled = true},
       -0.68,
       0.72,
       0},
      {"wet and drenched in trelo",
       {.moisture = 0.6, .oil = -0.7, .wet = true, .treloed = true},
       0.54,
       -0.76,
       0},
      {"asleep and burning",
       {.moisture = -0.6, .stun = -0.7, .onFire = true, .slept = true},
       -0.6,
       0,
       -0.56},
      {"asleep and drenched in trelo",
       {.oil = -0.7, .stun = -0.7, .treloed = true, .slept = true},
       0,
       -0.7,
       -0.56},
      {"asleep alone", {.stun = -0.7, .slept = true}, 0, 0, -0.7},
      {"oiled but not yet burning", {.moisture = -0.6, .oil = 0.8, .oiled = true}, -0.6, 0.8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = newTestHuman();
    set(*h->GetEffected(), c.before);
    h->GetEffected()->Update();
    const Fields f = get(*h->GetEffected());
    EXPECT_DOUBLE_EQ(f.moisture, c.moisture * statusDecay);
    EXPECT_DOUBLE_EQ(f.oil, c.oil * statusDecay);
    EXPECT_DOUBLE_EQ(f.stun, c.stun * statusDecay);
  }
}

// Oil at -1.5 only decays, to -1.4985, which shows there is no lower cap.
TEST_F(StatusTest, GradientsAreCappedAboveOnly) {
  auto h = newTestHuman();
  // 1.003 decays to 1.001997, then the cap brings it to 1.
  set(*h->GetEffected(), {.moisture = 1.003, .oil = -1.5, .stun = 1.003});
  h->GetEffected()->Update();
  const Fields f = get(*h->GetEffected());
  EXPECT_EQ(f.moisture, 1);
  EXPECT_EQ(f.stun, 1);
  EXPECT_DOUBLE_EQ(f.oil, -1.4985);
}

TEST_F(StatusTest, TreloAndFireHurtEveryFrameThroughTheWindow) {
  auto h = newTestHuman();
  h->SetHealth(100);
  set(*h->GetEffected(), {.oil = -0.6, .treloed = true});
  effectedEnterFrame(h->id, std::int64_t{0});
  EXPECT_EQ(h->GetHealth(), 98);
  effectedEnterFrame(h->id, std::int64_t{1});
  EXPECT_EQ(h->GetHealth(), 98) << "refused while invulnerable";
  clock.Advance(100ms);
  effectedEnterFrame(h->id, std::int64_t{2});
  EXPECT_EQ(h->GetHealth(), 96);

  // Burning at -0.45 hurts by 0: no health lost, but a new window each time
  // the last one has ended.
  auto b = newTestHuman();
  b->SetHealth(100);
  set(*b->GetEffected(), {.moisture = -0.45, .onFire = true});
  effectedEnterFrame(b->id, {});
  EXPECT_EQ(b->GetHealth(), 100);
  EXPECT_TRUE(b->IsInvulnerable());
  clock.Advance(100ms);
  EXPECT_FALSE(b->IsInvulnerable());
  effectedEnterFrame(b->id, {});
  EXPECT_TRUE(b->IsInvulnerable());

  // Status damage never calls Die.
  clock.Advance(100ms);
  h->SetHealth(1);
  effectedEnterFrame(h->id, {});
  EXPECT_LE(h->GetHealth(), 0);
  // Health is now at or below zero, yet the deaths counter is still 0.
  EXPECT_EQ(h->deaths.load(), 0);
}

// A kind with a Hurt of its own, which records the damage it is given.
class HurtRecorder : public TestHuman {
 public:
  // This Hurt takes the record lock itself, which is why effectedEnterFrame may call it only after
  // Update has released that lock.
  bool Hurt(std::int64_t damage) override {
    std::lock_guard g(*Lock());
    given.push_back(damage);
    return Healthy::Hurt(damage);
  }
  std::vector<std::int64_t> given;  // guarded by the record lock
};

TEST_F(StatusTest, StatusDamageReachesTheKindsOwnHurt) {
  auto h = std::make_shared<HurtRecorder>();
  // Assigning the Character and Human parts in place builds a working human whose Hurt is this
  // override, which effectedEnterFrame reaches through Damageable.
  static_cast<Character&>(*h) = NewCharacter(h->Init());
  static_cast<Human&>(*h) = NewHuman(testPictures(), "p0", *h);
  set(*h->GetEffected(), {.oil = -0.6, .treloed = true});
  effectedEnterFrame(h->id, {});
  set(*h->GetEffected(), {.moisture = -0.9, .onFire = true});
  effectedEnterFrame(h->id, {});
  std::lock_guard g(*h->Lock());
  // Trelo at -0.6 gives 2; the second set clears trelo, and burning at -0.9 gives trunc(1.8) = 1.
  EXPECT_EQ(h->given, (std::vector<std::int64_t>{2, 1}));
}

// Every draw is predicted from a generator of the same seed: a kind is taken
// exactly when the draw falls below its chance, and the kinds refused
// without a draw leave the generator untouched.
TEST_F(StatusTest, ConsumeStatusChances) {
  // x is the gradient step for an offer of 1000: 1000 x 0.0001 = 0.1.
  constexpr double x = 1000 * statusAmountScale;
  struct Case {
    const char* name;
    Label kind;
    Fields before;
    std::optional<double> chance;  // none: refused without a draw
    double Fields::*gradient;
    double sign;
  } cases[] = {
      {"water at rest", class_::WaterLabel, {}, 0.4, &Fields::moisture, 1},
      {"oil at rest", class_::OilLabel, {}, 0.4, &Fields::oil, 1},
      {"fire at rest", class_::FireLabel, {}, 0.4, &Fields::moisture, -1},
      {"trelo at rest", class_::TreloLabel, {}, 0.4, &Fields::oil, -1},
      {"water on wet oil",
       class_::WaterLabel,
       {.moisture = 0.5, .oil = 0.2},
       0.05 * (8 - 7 * 0.7),
       &Fields::moisture,
       1},
      {"oil",
       class_::OilLabel,
       {.moisture = 0.5, .oil = 0.2},
       0.05 * (8 - 7 * 0.3),
       &Fields::oil,
       1},
      {"fire",
       class_::FireLabel,
       {.moisture = -0.2, .oil = 0.1},
       0.05 * (8 + 7 * -0.1),
       &Fields::moisture,
       -1},
      {"trelo",
       class_::TreloLabel,
       {.moisture = 0.3, .oil = -0.2},
       0.05 * (8 - 7 * -0.5),
       &Fields::oil,
       -1},
      {"water refused when soaked",
       class_::WaterLabel,
       {.moisture = 1, .oil = 0.15},
       0,
       &Fields::moisture,
       1},
      {"fire always taken when soaked",
       class_::FireLabel,
       {.moisture = 1, .oil = 1},
       1,
       &Fields::moisture,
       -1},
      {"bind", class_::BindLabel, {}, 0.05, &Fields::stun, 1},
      {"sleep", class_::SleepLabel, {.stunned = true}, 0.05, &Fields::stun, -1},
      {"bind when stunned", class_::BindLabel, {.stunned = true}, std::nullopt, &Fields::stun, 1},
      {"sleep when asleep", class_::SleepLabel, {.slept = true}, std::nullopt, &Fields::stun, -1},
      {"pierce", class_::PierceLabel, {}, std::nullopt, &Fields::stun, 1},
      {"unknown", 99, {}, std::nullopt, &Fields::stun, 1},
  };
  auto h = newTestHuman();
  auto& e = *h->GetEffected();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int taken = 0;
    for (std::int64_t seed = 1; seed <= 60; ++seed) {
      set(e, c.before);
      // The global generator and the reference Rand start from the same seed, so ref's first draw
      // is the one ConsumeStatus would make.
      vorn::alg::Seed(seed);
      vorn::alg::Rand ref(seed);
      const bool got = e.ConsumeStatus(c.kind, 1000);
      if (!c.chance) {
        EXPECT_FALSE(got);
        // After a refusal, the global generator's next value still matches ref's first, which
        // proves no draw was spent.
        EXPECT_EQ(vorn::alg::Uniform(), ref.Uniform()) << "a draw was taken";
        EXPECT_EQ(get(e).*c.gradient, c.before.*c.gradient);
        continue;
      }
      const bool want = ref.Uniform() < *c.chance;
      EXPECT_EQ(got, want) << "seed " << seed;
      EXPECT_DOUBLE_EQ(get(e).*c.gradient, c.before.*c.gradient + (got ? c.sign * x : 0));
      taken += got ? 1 : 0;
    }
    // Chances at or past the ends must agree for all sixty seeds, not just for the draws they
    // predict.
    if (c.chance && *c.chance >= 1) {
      EXPECT_EQ(taken, 60);
    }
    if (c.chance && *c.chance <= 0) {
      EXPECT_EQ(taken, 0);
    }
  }
}

TEST_F(StatusTest, HitEventsOfferTheirKindScaled) {
  auto h = newTestHuman();
  const auto water = effectFactorBindable(class_::WaterLabel, 5);
  vorn::alg::Seed(3);
  vorn::alg::Rand ref(3);
  EXPECT_EQ(water(h->id, std::int64_t{200}), vorn::event::ResultKeep);
  EXPECT_EQ(h->offers.load(), 1);
  // Factor 5 x 200 = 1000, which moves moisture by 0.1 when the 0.4 chance at rest is met.
  const double want = ref.Uniform() < 0.4 ? 5 * 200 * statusAmountScale : 0;
  EXPECT_DOUBLE_EQ(get(*h->GetEffected()).moisture, want);

  const auto plain = testing_support::NewPlainEntity();
  // Wrong payload types, an entity without an Effectoid part and an unregistered id all leave the
  // offer count at 1.
  for (const auto& p : {std::any{}, std::any(1.5), std::any(true)}) water(h->id, p);
  water(plain, std::int64_t{200});
  water(vorn::event::CID(999), std::int64_t{200});
  EXPECT_EQ(h->offers.load(), 1);
}

// Each ground kind under the foot is offered with factor 65.
TEST_F(StatusTest, GroundStatusesThroughTheFoot) {
  struct Case {
    Label label;
    double Fields::*gradient;
    double sign;
  } cases[] = {{class_::WaterLabel, &Fields::moisture, 1}, {class_::OilLabel, &Fields::oil, 1},
               {class_::FireLabel, &Fields::moisture, -1}, {class_::TreloLabel, &Fields::oil, -1},
               {class_::BindLabel, &Fields::stun, 1},      {class_::SleepLabel, &Fields::stun, -1}};
  double x = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The humans stand 100 pixels apart, so each foot meets only its own tile.
    auto h = newTestHuman(x, 100);
    vorn::collision::Add(vorn::collision::NewFullSpace(x, 110, 16, 16, c.label, 0));
    x += 100;
    vorn::alg::Seed(11);
    vorn::alg::Rand ref(11);
    // Bind and sleep use the plain 0.05 chance; the other kinds at rest use 0.05 x 8 = 0.4.
    const bool want =
        ref.Uniform() <
        (c.label == class_::BindLabel || c.label == class_::SleepLabel ? statusBaseChance : 0.4);
    EXPECT_TRUE(*h->FootSpace->CallOnHits()->Recv());
    EXPECT_EQ(h->offers.load(), 1);
    EXPECT_DOUBLE_EQ(get(*h->GetEffected()).*c.gradient,
                     want ? c.sign * tileEffectRate * statusAmountScale : 0);
  }
}

TEST_F(StatusTest, StopRemovesEveryTint) {
  auto h = newTestHuman();
  auto& e = *h->GetEffected();
  const auto untinted = *testFigure();
  auto shown = [&] { return vorn::render::testing::packed(*e.animation->GetRGBA()); };
  const auto plain = vorn::render::testing::packed(untinted);

  set(e, {.moisture = 0.7, .stun = 0.7});
  // Wet and stunned start in table order. Lowering stun to 0.2, below 0.3, stops only stun, but
  // RevertAll removes the wet tint as well, and the next frame does not bring it back.
  e.Update();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"WetStart", "StunStart"}));
  EXPECT_NE(shown(), plain);

  {
    std::lock_guard g(*e.Lock());
    e.stunGradient = 0.2;
  }
  e.Update();
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"StunStop"});
  const Fields f = get(e);
  EXPECT_TRUE(f.wet);
  EXPECT_FALSE(f.stunned);
  EXPECT_EQ(shown(), plain) << "both tints went with the stop";
  e.Update();
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(shown(), plain) << "wet stays on, untinted";
}

TEST_F(StatusTest, StartAndStopEventsReachTheCharactersId) {
  // Restores the default, so events are triggered on the id; binding on a second human shows that
  // only the character's own id receives them.
  SetStatusEventFunc(nullptr);
  auto h = newTestHuman();
  auto other = newTestHuman();
  std::mutex m;
  std::vector<std::pair<std::int64_t, std::string>> seen;
  const auto record = [&](const std::string& name) {
    return [&, name](vorn::event::CID id, const std::any& p) -> std::int64_t {
      std::lock_guard g(m);
      // An event that arrives with a payload is recorded as -1, so the check also shows that
      // Trigger sends none.
      seen.emplace_back(p.has_value() ? -1 : std::int64_t{id}, name);
      return vorn::event::ResultKeep;
    };
  };
  for (vorn::event::CID id : {h->id, other->id}) {
    id.Bind(record("OilStart"), "OilStart");
    id.Bind(record("OilStop"), "OilStop");
  }
  vorn::event::Settle();
  set(*h->GetEffected(), {.oil = 0.7});
  h->GetEffected()->Update();
  ASSERT_TRUE(testing_support::Eventually([&] {
    std::lock_guard g(m);
    return !seen.empty();
  }));
  set(*h->GetEffected(), {.oil = 0.1, .oiled = true});
  h->GetEffected()->Update();
  ASSERT_TRUE(testing_support::Eventually([&] {
    std::lock_guard g(m);
    return seen.size() == 2;
  }));
  std::lock_guard g(m);
  // Sorted so the check does not depend on the order in which the handlers ran.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{{h->id, "OilStart"},
                                                                     {h->id, "OilStop"}}));
}

TEST_F(StatusTest, RobotsGetTheirUpdateFromTheFrame) {
  auto d = newTestDroid();
  d->SetHealth(10);
  set(*d->GetEffected(), {.oil = -0.7});
  vorn::event::Settle();
  vorn::event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
  EXPECT_TRUE(get(*d->GetEffected()).treloed);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"TreloStart"});

  // A record for an entity without health has a lock of its own.
  auto lone = NewEffected(nullptr, testing_support::NewPlainEntity());
  set(*lone, {.moisture = 0.9});
  // Moisture 0.9 turns wet on but does no damage, and with no animation the tint step is skipped.
  EXPECT_EQ(lone->Update(), std::nullopt);
  EXPECT_TRUE(get(*lone).wet);
  EXPECT_EQ(effectedBindings().count("EnterFrame"), 1u);
}

// The test figure untinted, in each of the six tints the statuses give, and
// back after RevertAll, side by side.
TEST_F(StatusTest, TintsGolden) {
  struct Step {
    double Fields::*gradient;
    double value;
  } steps[] = {{&Fields::moisture, 0.7}, {&Fields::moisture, -0.7}, {&Fields::oil, 0.7},
               {&Fields::oil, -0.7},     {&Fields::stun, 0.7},      {&Fields::stun, -0.7}};
  auto h = newTestHuman();
  auto& e = *h->GetEffected();
  // Eight 16-pixel cells: plain, then the six tints, then the picture after the last revert.
  vorn::render::Image sheet(16 * 8, 32);
  const auto snap = [&](int cell) {
    vorn::render::Image one(16, 32);
    e.animation->Draw(one);
    vorn::render::ShinyDraw(sheet, one, cell * 16, 0);
    return vorn::render::testing::packed(one);
  };
  const auto plain = snap(0);
  int cell = 1;
  for (const auto& s : steps) {
    Fields f;
    f.*s.gradient = s.value;
    set(e, f);
    e.Update();
    EXPECT_NE(snap(cell++), plain);
    Fields stop = get(e);
    // Zeroing the gradient stops the status, and its RevertAll clears the tint before the next
    // step, so each cell shows one tint.
    stop.*s.gradient = 0;
    set(e, stop);
    e.Update();
  }
  EXPECT_EQ(snap(7), plain);
  vorn::render::testing::ExpectGolden(sheet, "tints");
}

}  // namespace
}  // namespace trelo::characters
