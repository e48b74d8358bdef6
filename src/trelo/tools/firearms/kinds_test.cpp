// test-label: unit
#include "trelo/tools/firearms/kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "trelo/class/labels.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "vorn/render/loader.h"
#include "vorn/render/sprite.h"
#include "vorn/timing/timing.h"

namespace trelo::tools::firearms {
namespace {

namespace c = class_;
using testing::FirearmTest;

using KindsTest = FirearmTest;

// The share of each index that the weighted choice of one index gives:
// index i is taken when a draw is below 1 / (the weights from i on), and the
// last index is taken without a draw.
std::array<double, 5> oneIndexShares(const std::array<double, 5>& w) {
  // notYet is the chance that no earlier index was taken. With five equal weights, index 0 takes
  // 1/5 = 0.2, index 1 takes 0.8 · 1/4 = 0.2, and so on, giving 0.2 each.
  std::array<double, 5> share{};
  double notYet = 1;
  for (std::size_t i = 0; i < w.size(); ++i) {
    double rest = 0;
    for (std::size_t j = i; j < w.size(); ++j) rest += w[j];
    // When the weights from i on sum to 1 or less, take is 1 and every later index gets share 0.
    const double take = i + 1 == w.size() ? 1 : std::min(1.0, 1 / rest);
    share[i] = notYet * take;
    notYet *= 1 - take;
  }
  return share;
}

struct kindCase {
  const char* name;
  Firearm (*make)();
  const std::array<Label, 5>* kinds;
  const std::array<double, 5>* counts;
  // Each pair is {min, max} with max excluded. Range {0, 1} for pistols and rifles means their
  // range is always 0.
  std::int64_t damage[2], delay[2], spread[2], range[2], ammoPerShot[2];
};

const kindCase kindCases[] = {
    {"Pistol",
     NewPistol,
     &ammoTypes,
     &pistolAmmoTypeCounts,
     {1, 20},
     {10, 40},
     {1, 20},
     {0, 1},
     {1, 40}},
    {"Rifle",
     NewRifle,
     &ammoTypes,
     &rifleAmmoTypeCounts,
     {1, 10},
     {1, 50},
     {1, 40},
     {0, 1},
     {1, 20}},
    {"Spray",
     NewSpray,
     &sprayTypes,
     &sprayAmmoTypeCounts,
     {1, 4},
     {1, 5},
     {10, 85},
     {75, 500},
     {1, 50}},
};

TEST_F(KindsTest, TenThousandOfEachKindAtAFixedSeed) {
  constexpr int kN = 10000;
  for (const auto& k : kindCases) {
    SCOPED_TRACE(k.name);
    // Reseeding before each kind fixes all kN draws, which lets the exact checks on top below
    // hold.
    vorn::alg::Seed(20261215);
    std::map<std::size_t, int> counts;
    // Positions 0 to 4 are damage, delay, spread, range and ammo per shot, in the order assigned
    // at the end of each pass.
    std::array<std::int64_t, 5> top{};  // the largest value of each stat met
    for (int i = 0; i < kN; ++i) {
      const Firearm f = k.make();
      ASSERT_EQ(f.Name, k.name);
      const auto in = [](std::int64_t v, const std::int64_t(&b)[2]) {
        return v >= b[0] && v < b[1];
      };
      ASSERT_TRUE(in(f.Damage, k.damage)) << f.Damage;
      ASSERT_TRUE(in(f.Delay, k.delay)) << f.Delay;
      ASSERT_TRUE(in(f.Spread, k.spread)) << f.Spread;
      ASSERT_TRUE(in(f.Range, k.range)) << f.Range;
      ASSERT_TRUE(in(f.AmmoPerShot, k.ammoPerShot)) << f.AmmoPerShot;
      // Damage, Delay and Spread are read through Load(); Range and AmmoPerShot are plain values.
      top = {std::max(top[0], f.Damage.Load()), std::max(top[1], f.Delay.Load()),
             std::max(top[2], f.Spread.Load()), std::max(top[3], f.Range),
             std::max(top[4], f.AmmoPerShot)};
      const auto accepted = f.AmmoTypes->Labels();
      ASSERT_GE(accepted.size(), 1u);
      ASSERT_LE(accepted.size(), 5u);
      ASSERT_TRUE(f.AmmoTypes->Has(f.AmmoType));
      for (auto l : accepted)
        ASSERT_NE(std::find(k.kinds->begin(), k.kinds->end(), l), k.kinds->end());
      // The loaded kind is the accepted one that stands last in the kind list.
      const auto last = std::find_if(k.kinds->rbegin(), k.kinds->rend(),
                                     [&](Label l) { return f.AmmoTypes->Has(l); });
      ASSERT_EQ(*last, f.AmmoType);
      // A drawn firearm's force starts as Damage + AmmoPerShot.
      ASSERT_DOUBLE_EQ(f.force->load(), static_cast<double>(f.Damage + f.AmmoPerShot));
      // Keyed by the number of accepted kinds, to be set against the shares of the count list.
      ++counts[accepted.size()];
    }
    // Every stat comes close to its bound without reaching it.
    EXPECT_EQ(top[0], k.damage[1] - 1);
    EXPECT_EQ(top[1], k.delay[1] - 1);
    EXPECT_EQ(top[2], k.spread[1] - 1);
    EXPECT_EQ(top[3], k.range[1] - 1);
    EXPECT_EQ(top[4], k.ammoPerShot[1] - 1);

    // Share n - 1 is the expected share of firearms accepting n kinds, within 0.02.
    const auto shares = oneIndexShares(*k.counts);
    for (std::size_t n = 1; n <= 5; ++n) {
      EXPECT_NEAR(static_cast<double>(counts[n]) / kN, shares[n - 1], 0.02)
          << n << " kinds; expected share " << shares[n - 1];
    }
  }
}

TEST_F(KindsTest, TheCountSharesOfTheListsAsTheWeightedChoiceGivesThem) {
  const auto pistol = oneIndexShares(pistolAmmoTypeCounts);
  // 0.8 at index 0 means the pistol's count weights sum to 1.25. Index 1 then takes what remains,
  // leaving nothing for 3 to 5 kinds.
  EXPECT_NEAR(pistol[0], 0.8, 1e-12);
  EXPECT_NEAR(pistol[1], 0.2, 1e-12);
  const auto rifle = oneIndexShares(rifleAmmoTypeCounts);
  // A share of 1/1.05 means the rifle's count weights sum to 1.05.
  EXPECT_NEAR(rifle[0], 1 / 1.05, 1e-12);
  EXPECT_NEAR(rifle[1], 1 - 1 / 1.05, 1e-12);
  // Shares are never negative, so a zero sum means both are zero.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(pistol[i] + rifle[i], 0) << i;
}

TEST_F(KindsTest, TheSameSeedGivesTheSameFirearms) {
  const auto roll = [] {
    vorn::alg::Seed(99);
    std::vector<std::vector<double>> out;
    for (int i = 0; i < 50; ++i) {
      for (const auto& k : kindCases) {
        const Firearm f = k.make();
        std::vector<double> v = {
            static_cast<double>(f.Damage),      static_cast<double>(f.Delay),
            static_cast<double>(f.Spread),      static_cast<double>(f.Range),
            static_cast<double>(f.AmmoPerShot), static_cast<double>(f.AmmoType)};
        // Accepted labels follow the six stats, so a change in kinds or their order also breaks
        // equality.
        for (auto l : f.AmmoTypes->Labels()) v.push_back(static_cast<double>(l));
        out.push_back(v);
      }
    }
    return out;
  };
  EXPECT_EQ(roll(), roll());
}

TEST_F(KindsTest, AGeneratorOfItsOwnGivesTheSameFirearmsWhateverTheGlobalOne) {
  const auto roll = [](std::int64_t globalSeed) {
    vorn::alg::Seed(globalSeed);
    vorn::alg::Rand rng(5);
    std::vector<std::vector<std::int64_t>> out;
    for (int i = 0; i < 30; ++i) {
      // Each firearm is copied into f, so the usage calls below act on the copy.
      for (Firearm f : {NewPistol(rng), NewRifle(rng), NewSpray(rng)}) {
        std::vector<std::int64_t> v = {f.Damage, f.Delay,       f.Spread,
                                       f.Range,  f.AmmoPerShot, f.AmmoType};
        // The three usage calls run in turn on the same firearm, drawing from rng only.
        NewPistolAmmoUsage(f, 2, rng);
        for (auto l : f.AmmoTypes->Labels()) v.push_back(l);
        NewRifleAmmoUsage(f, 3, rng);
        for (auto l : f.AmmoTypes->Labels()) v.push_back(l);
        NewSprayAmmoUsage(f, 4, rng);
        for (auto l : f.AmmoTypes->Labels()) v.push_back(l);
        out.push_back(v);
      }
    }
    // The next global draw is taken after the roll so that any global draw made during it would
    // show up.
    return std::pair{out, vorn::alg::Global().Next()};
  };
  const auto [first, globalAfter] = roll(1);
  EXPECT_EQ(first, roll(2).first);
  vorn::alg::Seed(1);
  // Reseeding with 1 and drawing once matches only if the roll consumed no global draws.
  EXPECT_EQ(globalAfter, vorn::alg::Global().Next());  // not one global draw
}

TEST_F(KindsTest, TheTemplates) {
  const Firearm knife = NewKnife();
  EXPECT_EQ(knife.Name, "Knife");
  EXPECT_EQ(knife.Anim, "stab");
  EXPECT_EQ(knife.Delay, 25);
  EXPECT_EQ(knife.AmmoType, c::KnifeLabel);
  EXPECT_EQ(knife.soundIndex, 3);
  EXPECT_EQ(knife.fire, stab);
  EXPECT_EQ(knife.AmmoTypes, nullptr);
  EXPECT_EQ(knife.Upgraded, nullptr);
  ASSERT_NE(knife.Icon, nullptr);
  // Only the knife's icon size is pinned: 32 by 32.
  EXPECT_EQ(knife.Icon->GetDims(), std::make_pair(std::int64_t{32}, std::int64_t{32}));

  const struct {
    Firearm f;
    const char* anim;
    std::int64_t soundIndex;
    double volume;
    FireFunc fire;
  } cases[] = {{NewPistol(), "pistol", 1, 3, gunFire},
               {NewRifle(), "rifle", 0, 4, gunFire},
               {NewSpray(), "rifle", 2, 2, sprayFire}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.f.Name);
    EXPECT_EQ(k.f.Anim, k.anim);
    EXPECT_EQ(k.f.soundIndex, k.soundIndex);
    EXPECT_EQ(k.f.sounds, 1);
    EXPECT_EQ(k.f.Volume, k.volume);
    EXPECT_EQ(k.f.fire, k.fire);
    EXPECT_NE(k.f.Icon, nullptr);  // the real icon, from the archive
    EXPECT_EQ(k.f.Upgraded->Len(), 0u);
    EXPECT_EQ(k.f.Upgrades->Len(), 0u);
  }
  // Separate calls share nothing.
  const Firearm a = NewPistol(), b = NewPistol();
  EXPECT_NE(a.AmmoTypes, b.AmmoTypes);
  EXPECT_NE(a.force, b.force);
  EXPECT_NE(a.Upgrades, b.Upgrades);
  EXPECT_NE(a.Icon, b.Icon);

  const Firearm none = NoFirearm();
  EXPECT_TRUE(none.IsNil());
  EXPECT_NE(none.Icon, nullptr);
  // A sum of 0 can be relied on here because NoFirearm has no negative stat to cancel another.
  EXPECT_EQ(none.Damage + none.Delay + none.Spread + none.AmmoPerShot + none.Range, 0);
  EXPECT_EQ(none.AmmoTypes, nullptr);
  EXPECT_EQ(none.force, nullptr);
  EXPECT_EQ(none.fire, nullptr);
}

// Both firearms start from seed 5. Equal next draws show NewTreloSpray consumes exactly the draws
// NewSpray does, so the drawn stats match too.
TEST_F(KindsTest, ATreloSprayerMakesEveryDrawOfASprayer) {
  vorn::alg::Seed(5);
  const Firearm plain = NewSpray();
  const double next = vorn::alg::Uniform();
  vorn::alg::Seed(5);
  const Firearm trelo = NewTreloSpray();
  EXPECT_EQ(vorn::alg::Uniform(), next);
  EXPECT_EQ(trelo.AmmoTypes->Labels(), std::vector<Label>{c::TreloLabel});
  EXPECT_EQ(trelo.AmmoType, c::TreloLabel);
  EXPECT_EQ(trelo.Damage, plain.Damage);
  EXPECT_EQ(trelo.Range, plain.Range);
  EXPECT_EQ(trelo.AmmoPerShot, plain.AmmoPerShot);
}

TEST_F(KindsTest, AmmunitionUsageDrawsTheKindsAnew) {
  const struct {
    void (*usage)(Firearm&, std::int64_t);
    Firearm (*make)();
    const std::array<Label, 5>* kinds;
  } cases[] = {{NewPistolAmmoUsage, NewPistol, &ammoTypes},
               {NewRifleAmmoUsage, NewRifle, &ammoTypes},
               {NewSprayAmmoUsage, NewSpray, &sprayTypes}};
  for (const auto& k : cases) {
    // n runs from -1 to 6, covering below 0, 0, each valid count and above 5.
    for (std::int64_t n = -1; n <= 6; ++n) {
      Firearm f = k.make();
      const Label loaded = f.AmmoType;
      k.usage(f, n);
      SCOPED_TRACE(n);
      const auto got = f.AmmoTypes->Labels();
      EXPECT_EQ(got.size(), n >= 1 && n <= 5 ? static_cast<std::size_t>(n) : 0u);
      for (auto l : got) EXPECT_NE(std::find(k.kinds->begin(), k.kinds->end(), l), k.kinds->end());
      // The loaded kind is kept even when the new set does not contain it, as with n = 0.
      EXPECT_EQ(f.AmmoType, loaded);
    }
  }
}

TEST_F(KindsTest, Quality) {
  const auto make = [](const char* name, std::int64_t damage, std::int64_t spread,
                       std::int64_t delay, std::int64_t perShot, std::int64_t range, int kinds) {
    Firearm f = NoFirearm();
    f.Name = name;
    f.Damage = damage;
    f.Spread = spread;
    f.Delay = delay;
    f.AmmoPerShot = perShot;
    f.Range = range;
    if (kinds > 0) {
      f.AmmoTypes = std::make_shared<LabelSet>();
      // Labels 0 to kinds - 1 are used, since the score counts kinds without reading them.
      for (int i = 0; i < kinds; ++i) f.AmmoTypes->Insert(i);
    }
    return f;
  };
  const struct {
    Firearm f;
    double score, quality;
  } cases[] = {
      {make("Pistol", 19, 1, 10, 1, 0, 1), 228 - 0.1 - 1 - 0.1 + 1, 1},
      {make("Pistol", 4, 10, 20, 10, 0, 2), 48 - 1 - 2 - 1 + 2, 46.0 / 197},
      {make("Rifle", 4, 10, 20, 10, 0, 2), 46, 46.0 / 98},
      {make("Spray", 2, 20, 2, 10, 100, 3), 24 - 2 - 0.2 - 1 + 10 + 3, 33.8 / 84},
      {make("Knife", 2, 20, 2, 10, 100, 3), 33.8, 33.8 / 84},
      {make("Rifle", 0, 39, 49, 19, 0, 1), -9.7, 0},
      {NoFirearm(), 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.f.Name + " " + std::to_string(k.f.Damage));
    EXPECT_NEAR(QualityScore(k.f), k.score, 1e-9);
    EXPECT_NEAR(Quality(k.f), k.quality, 1e-9);
  }
  // Exact equality at the clamp, not only within 1e-9.
  EXPECT_EQ(Quality(cases[0].f), 1);
}

TEST_F(KindsTest, QualityScoreFromStatsAlone) {
  for (const auto& k : kindCases) {
    const Firearm f = k.make();
    // Both overloads must agree for every drawn family; Kinds is the accepted set's length.
    EXPECT_EQ(QualityScore(f),
              QualityScore(QualityStats{f.Damage, f.Spread, f.Delay, f.AmmoPerShot, f.Range,
                                        static_cast<std::int64_t>(f.AmmoTypes->Len())}));
  }
}

TEST_F(KindsTest, AFirearmPickupCarriesACopy) {
  Firearm gun = NewRifle();
  auto p = NewPickup(32, 48, gun);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Bonus, ToolBonus);
  EXPECT_EQ(p->Space->GetLabel(), c::PickupLabel);
  EXPECT_EQ(p->Space->GetPos(), std::make_pair(32.0, 48.0));
  EXPECT_NE(p->Effect(), nullptr);  // the shine
  auto box = std::dynamic_pointer_cast<vorn::render::Sprite>(p->R);
  ASSERT_NE(box, nullptr);
  // The centre pixel of the 16 by 16 box carries the dark colour.
  EXPECT_EQ(box->GetRGBA()->RGBAAt(8, 8), (std::array<std::uint8_t, 4>{10, 10, 10, 255}));
  const auto& carried = std::any_cast<const Firearm&>(p->Payload);
  EXPECT_EQ(carried.Name, "Rifle");
  EXPECT_EQ(carried.Damage, gun.Damage);
  // The carried copy shares the firearm's AmmoTypes pointer rather than a fresh set.
  EXPECT_EQ(carried.AmmoTypes, gun.AmmoTypes);
  p->Destroy();
}

TEST_F(KindsTest, RandomAmmunitionPickups) {
  // Expected shares are the widths of RandomTypeOf's intervals: 0.35, 0.25, 0.1, 0.1 and 0.2.
  const std::map<std::int64_t, std::pair<std::string, double>> want = {
      {NormalAmmoBonus, {"16x16/normal_pickup.png", 0.35}},
      {PierceAmmoBonus, {"16x16/pierce_pickup.png", 0.25}},
      {SmokeAmmoBonus, {"16x16/smoke_pickup.png", 0.1}},
      {ExtinguisherAmmoBonus, {"16x16/extinguish_pickup.png", 0.1}},
      {FireAmmoBonus, {"16x16/fire_pickup.png", 0.2}},
  };
  std::map<std::int64_t, int> seen;
  constexpr int kN = 10000;
  for (int i = 0; i < kN; ++i) {
    const auto [bonus, path] = RandomType();
    ASSERT_TRUE(want.contains(bonus)) << bonus;
    ASSERT_EQ(path, want.at(bonus).first);
    ++seen[bonus];
  }
  for (const auto& [bonus, w] : want) {
    EXPECT_NEAR(static_cast<double>(seen[bonus]) / kN, w.second, 0.02) << bonus;
    // Each image path must load.
    EXPECT_NE(vorn::render::LoadSprite(w.first), nullptr) << w.first;
  }
}

TEST_F(KindsTest, InitFirearmsMakesAChannelEachTimeAndLoadsImagesOnce) {
  class_::SetSoundFonts(nullptr);
  // With no sound font there is no channel, but images still load on this first call.
  InitFirearms();  // no sound font: no channel, and firing stays silent
  EXPECT_EQ(FiringCh.load(), nullptr);
  const auto images = LoadedImages();
  ASSERT_NE(images, nullptr);
  for (const auto& row : {images->ammoRenderables, images->lAmmoRenderables,
                          images->sprayRenderables, images->lSprayRenderables}) {
    for (const auto& s : row) EXPECT_NE(s, nullptr);
  }
  EXPECT_EQ(images->lAmmoRenderables[0]->GetDims().first, 64);
  EXPECT_NE(images->bkgd, nullptr);

  testing::loadFiringSounds();
  // With sounds loaded, every call makes a new channel while the images pointer stays the same.
  InitFirearms();
  const auto first = FiringCh.load();
  ASSERT_NE(first, nullptr);
  InitFirearms();
  const auto second = FiringCh.load();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(LoadedImages(), images);
  // Shots reach the real channel, which ends with the scene.
  NewKnife().Fire(0, 0, 0, 1);
  // Each retry broadcasts ClearDelayCh and passes once both channels report Closed.
  EXPECT_TRUE(testing_support::Eventually([&] {
    vorn::timing::ClearDelayCh.Broadcast();
    return first->Closed() && second->Closed();
  }));
  // Sending to the closed second channel fails.
  EXPECT_FALSE(vorn::audio::Send(second, std::make_shared<vorn::audio::Signal>(0)));
}

}  // namespace
}  // namespace trelo::tools::firearms
