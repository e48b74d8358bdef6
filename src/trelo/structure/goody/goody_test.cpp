// test-label: unit
#include "trelo/structure/goody/goody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/world.h"
#include "trelo/effects/bonus.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/generation.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/loader.h"
#include "vorn/render/sprite.h"

namespace trelo::structure::goody {
namespace {

namespace firearms = tools::firearms;

// A goody of the kind with the given variables and its kind's bounds.
Goody goodyOf(std::int64_t typ, const std::vector<double>& vars) {
  // The bounds are always the kind's, even when the given variables have another length.
  Goody out{typ, ulvar::env::NewF(static_cast<std::int64_t>(vars.size()), 0), &KindMin(typ),
            &KindMax(typ)};
  for (std::size_t i = 0; i < vars.size(); ++i) out.vars[i] = vars[i];
  return out;
}

// Options with the given goal and length bounds; the mutation chances keep their defaults.
std::shared_ptr<const GoodyOptions> options(double goal, std::int64_t min, std::int64_t max) {
  GoodyOptions o;
  o.GoalTotalFitness = goal;
  o.MinSize = min;
  o.MaxSize = max;
  return std::make_shared<const GoodyOptions>(o);
}

// The same goody record: the same kind and the very same variables.
bool same(const Goody& a, const Goody& b) {
  // Comparing the address of the first variable tells shared storage apart from equal values;
  // goodies with no variables match on kind alone.
  return a.typ == b.typ && a.vars.size() == b.vars.size() &&
         (a.vars.size() == 0 || &a.vars[0] == &b.vars[0]);
}

TEST(Goody, NewGoodiesHoldTheirKindsVariablesWithinBounds) {
  // The bounds table restated on its own, so any change to the kind table fails here.
  const std::array<std::size_t, GoodyKinds> lengths = {1, 1, 1, 1, 1, 5, 5, 6};
  const std::array<std::vector<double>, GoodyKinds> lows = {
      {{0}, {0}, {0}, {0}, {0}, {1, 1, 10, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 10, 1, 75}}};
  const std::array<std::vector<double>, GoodyKinds> highs = {
      {{1}, {1}, {1}, {1}, {5}, {6, 21, 40, 20, 40}, {6, 10, 50, 40, 20}, {6, 5, 6, 85, 50, 500}}};
  vorn::alg::Rand rng(3);
  std::set<std::int64_t> kinds;
  // Two thousand draws make it all but certain that all eight kinds appear.
  for (int i = 0; i < 2000; ++i) {
    const Goody g = NewGoody(rng);
    ASSERT_GE(g.typ, 0);
    ASSERT_LT(g.typ, GoodyKinds);
    kinds.insert(g.typ);
    const auto k = static_cast<std::size_t>(g.typ);
    ASSERT_EQ(g.vars.size(), lengths[k]);
    ASSERT_EQ(g.min, &KindMin(g.typ));
    ASSERT_EQ(g.max, &KindMax(g.typ));
    ASSERT_EQ(g.min->size(), lengths[k]);
    ASSERT_EQ(g.max->size(), lengths[k]);
    for (std::size_t j = 0; j < lengths[k]; ++j) {
      EXPECT_EQ((*g.min)[j], lows[k][j]);
      EXPECT_EQ((*g.max)[j], highs[k][j]);
      EXPECT_GE(g.vars[j], (*g.min)[j]);
      // The upper bound is exclusive, as Randomize gives.
      EXPECT_LT(g.vars[j], (*g.max)[j]);
    }
  }
  EXPECT_EQ(kinds.size(), 8u);
  // Kinds just outside 0 to 7, on either side, map to the empty bounds.
  EXPECT_EQ(KindMin(8).size(), 0u);
  EXPECT_EQ(KindMax(-1).size(), 0u);
}

TEST(Goody, Ratings) {
  struct {
    std::int64_t typ;
    std::vector<double> vars;
    double rating;
  } cases[] = {
      {RationsGoodyKind, {0.5}, 40},
      {AmmoGoodyKind, {0.5}, 15},
      {SpecialAmmoGoodyKind, {0.5}, 50},
      {GrenadeGoodyKind, {0.5}, 10},
      {UpgradeGoodyKind, {3.5}, 45},
      // 12 * 4 - 0.5 - 2.0 - 0.2 + 0 + 3
      {PistolGoodyKind, {3.7, 4.2, 20.9, 5.5, 2.1}, 48.3},
      // 12 * 9 - 3.9 - 4.9 - 1.9 + 0 + 5
      {RifleGoodyKind, {5.99, 9.99, 49.9, 39.9, 19.9}, 102.3},
      // 12 * 1 - 1.0 - 0.1 - 0.1 + 7.5 + 1: a sprayer's range counts
      {SprayGoodyKind, {1, 1, 1, 10, 1, 75}, 19.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typ);
    EXPECT_NEAR(goodyOf(c.typ, c.vars).Rate(), c.rating, 1e-9);
  }
  // Any other kind rates 0.
  Goody other = goodyOf(PistolGoodyKind, {3.7, 4.2, 20.9, 5.5, 2.1});
  other.typ = 9;
  EXPECT_EQ(other.Rate(), 0);
}

// The shortcut in Rate must agree exactly with scoring a real firearm built from an empty one.
TEST(Goody, RatingEqualsTheQualityOfItsFirearm) {
  vorn::alg::Rand rng(11);
  int firearmGoodies = 0;
  for (int i = 0; i < 500; ++i) {
    const Goody g = NewGoody(rng);
    if (g.typ < PistolGoodyKind) continue;
    ++firearmGoodies;
    EXPECT_EQ(g.Rate(), firearms::QualityScore(g.createFirearm(firearms::Firearm{})));
  }
  // Three of eight kinds are firearms, so about 190 of 500 goodies are expected; more than 100
  // makes the check meaningful.
  EXPECT_GT(firearmGoodies, 100);
}

TEST(Goody, CreateFirearmSetsTheStatsAndKeepsTheRest) {
  // Fields are set that createFirearm must keep, next to Range, which only a sixth variable
  // replaces.
  firearms::Firearm f;
  f.Name = "Rifle";
  f.AmmoType = 7;
  f.Range = 12;
  f.Volume = 4;
  f.soundIndex = 2;
  const firearms::Firearm pistol =
      goodyOf(PistolGoodyKind, {3.7, 4.2, 20.9, 5.5, 2.1}).createFirearm(f);
  // The first variable 3.7 truncates to 3, giving labels 0, 1 and 2.
  EXPECT_EQ(pistol.AmmoTypes->Labels(), (std::vector<firearms::Label>{0, 1, 2}));
  EXPECT_EQ(pistol.Damage, 4);
  EXPECT_EQ(pistol.Delay, 20);
  EXPECT_EQ(pistol.Spread, 5);
  EXPECT_EQ(pistol.AmmoPerShot, 2);
  EXPECT_EQ(pistol.Volume, 3);
  EXPECT_EQ(pistol.Range, 12);  // no range variable: the firearm's stays
  EXPECT_EQ(pistol.Name, "Rifle");
  EXPECT_EQ(pistol.AmmoType, 7);
  EXPECT_EQ(pistol.soundIndex, 2);
  EXPECT_EQ(f.AmmoTypes, nullptr);  // the firearm handed in is a copy
  const firearms::Firearm spray =
      goodyOf(SprayGoodyKind, {1.2, 2.5, 3.5, 40.1, 9.9, 321.7}).createFirearm(f);
  EXPECT_EQ(spray.Range, 321);
  EXPECT_EQ(spray.AmmoTypes->Len(), 1u);
}

TEST(Goody, Fitness) {
  const Goody ration = goodyOf(RationsGoodyKind, {0.1});
  // Three rations against 100: sum 120, distance 20, one kind.
  EXPECT_EQ(GoodyFitness(GoodyAssignment({ration, ration, ration}, options(100, 0, 5))), 90);
  // Eight kinds summing to the goal (within 1) are the best.
  std::vector<Goody> all;
  double sum = 0;
  for (std::int64_t k = 0; k < GoodyKinds; ++k) {
    all.push_back(
        goodyOf(k, k < 5 ? std::vector<double>{0.5} : std::vector<double>{2, 3, 11, 12, 13, 100}));
    sum += all.back().Rate();
  }
  // A distance of 0.9 truncates to 0, and eight kinds cancel the 80.
  EXPECT_EQ(GoodyFitness(GoodyAssignment(all, options(sum + 0.9, 8, 9))), 0);
  // A distance of 3.5 truncates to 3.
  EXPECT_EQ(GoodyFitness(GoodyAssignment(all, options(sum - 3.5, 8, 9))), 3);
  // Nothing at all: the goal's distance and no kind.
  EXPECT_EQ(GoodyFitness(GoodyAssignment({}, options(150, 0, 5))), 230);
  // Fitness ignores its tests.
  const GoodyAssignment a({ration}, options(40, 0, 5));
  EXPECT_EQ(a.Fitness({{1, 2}}, {{3}}), GoodyFitness(a));
}

TEST(Goody, GoalGrowsWithDifficulty) {
  // The goal is 50 * difficulty + 50: 0 gives 50, 2 gives 150, 5 gives 300.
  for (auto [difficulty, goal] : {std::pair{0, 50.0}, {2, 150.0}, {5, 300.0}}) {
    const GoodyOptions o = goodyOptions(3, 6, difficulty);
    EXPECT_EQ(o.GoalTotalFitness, goal);
    EXPECT_EQ(o.MinSize, 3);
    EXPECT_EQ(o.MaxSize, 6);
    EXPECT_EQ(o.RemovalMutationChance, 0.05);
    EXPECT_EQ(o.AdditionMutationChance, 0.05);
    EXPECT_EQ(o.ModMutationChance, 0.4);
    EXPECT_EQ(o.ReplaceMutationChance, 0.01);
  }
}

TEST(Goody, AssignmentLengths) {
  vorn::alg::Rand rng(5);
  std::set<std::size_t> lengths;
  for (int i = 0; i < 300; ++i) {
    // Bounds 3 and 6 must give exactly the lengths 3, 4 and 5: never 6, and each of the others
    // within 300 draws.
    lengths.insert(GenerateGoodyAssignment(options(0, 3, 6), rng)->goodies.size());
  }
  EXPECT_EQ(lengths, (std::set<std::size_t>{3, 4, 5}));
  // Equal bounds give that length (a draw below 0 would be no length at all).
  for (std::int64_t n : {0, 1, 2}) {
    EXPECT_EQ(GenerateGoodyAssignment(options(0, n, n), rng)->goodies.size(),
              static_cast<std::size_t>(n));
  }
  // The population shares one copy of the options; another value makes none.
  GoodyOptions o;
  o.MinSize = 2;
  o.MaxSize = 4;
  const auto members = GeneratePopulation(o, 7, rng);
  ASSERT_EQ(members.size(), 7u);
  const auto& first = dynamic_cast<const GoodyAssignment&>(*members[0]);
  for (const auto& m : members) {
    // All members hold the same options pointer, not equal copies.
    EXPECT_EQ(dynamic_cast<const GoodyAssignment&>(*m).opt, first.opt);
  }
  // A value that is not a GoodyOptions gives an empty population.
  EXPECT_TRUE(GeneratePopulation(std::string("options"), 7, rng).empty());
}

// The generator's next draws, to tell how many draws a call made.
std::vector<std::uint64_t> nextDraws(vorn::alg::Rand& rng) {
  // Two draws are enough to tell whether two generators that started alike have reached the same
  // position.
  return {rng.Next(), rng.Next()};
}

TEST(Goody, MutateAlwaysMakesItsFourDraws) {
  // All chances are 0, so no mutation may run, yet four draws must still be taken.
  auto none = std::make_shared<GoodyOptions>(goodyOptions(1, 4, 1));
  none->RemovalMutationChance = none->AdditionMutationChance = none->ModMutationChance =
      none->ReplaceMutationChance = 0;
  vorn::alg::Rand rng(9), ref(9);
  // ref replays the same NewGoody so that both generators stand at the same position before
  // Mutate.
  GoodyAssignment a({NewGoody(rng)}, none);
  NewGoody(ref);
  a.Mutate(rng);
  for (int i = 0; i < 4; ++i) ref.Uniform();
  EXPECT_EQ(nextDraws(rng), nextDraws(ref));
  // An empty assignment takes every mutation without harm and still draws four.
  auto every = std::make_shared<GoodyOptions>(goodyOptions(0, 0, 1));
  every->RemovalMutationChance = every->AdditionMutationChance = every->ModMutationChance =
      every->ReplaceMutationChance = 1;
  GoodyAssignment empty({}, every);
  empty.Mutate(rng);
  // Both generators took two draws in the check above, so they are still aligned here.
  for (int i = 0; i < 4; ++i) ref.Uniform();
  EXPECT_TRUE(empty.goodies.empty());
  EXPECT_EQ(nextDraws(rng), nextDraws(ref));
}

TEST(Goody, RemovalAndAdditionKeepTheBounds) {
  vorn::alg::Rand rng(4);
  const auto opt = options(100, 2, 4);
  const Goody a = NewGoody(rng), b = NewGoody(rng), c = NewGoody(rng);
  GoodyAssignment x({a, b, c}, opt);
  // Three goodies with MinSize 2: one removal gives 2, and a second removal must do nothing.
  x.RemoveMutate(rng);
  ASSERT_EQ(x.goodies.size(), 2u);
  // The rest keep their order.
  const bool kept = (same(x.goodies[0], a) && same(x.goodies[1], b)) ||
                    (same(x.goodies[0], a) && same(x.goodies[1], c)) ||
                    (same(x.goodies[0], b) && same(x.goodies[1], c));
  EXPECT_TRUE(kept);
  x.RemoveMutate(rng);
  EXPECT_EQ(x.goodies.size(), 2u);
  // From 2 with MaxSize 4, three additions fit only twice.
  x.AddMutate(rng);
  x.AddMutate(rng);
  x.AddMutate(rng);
  EXPECT_EQ(x.goodies.size(), 4u);
  // The copy shares every goody's storage, so same() picks out exactly the slot a replacement
  // changed.
  const std::vector<Goody> before = x.goodies;
  x.ReplaceMutate(rng);
  ASSERT_EQ(x.goodies.size(), 4u);
  int replaced = 0;
  for (std::size_t i = 0; i < 4; ++i) replaced += same(x.goodies[i], before[i]) ? 0 : 1;
  EXPECT_EQ(replaced, 1);
}

TEST(Goody, ASharedGoodysModificationIsSeenByBothHolders) {
  vorn::alg::Rand rng(21);
  // The same goody is copied into both assignments, so both hold one shared variable vector.
  const Goody g = goodyOf(SprayGoodyKind, {1, 1, 1, 10, 1, 75});
  GoodyAssignment first({g}, options(100, 1, 3));
  const GoodyAssignment second({g}, options(100, 1, 3));
  const std::vector<double> was = {1, 1, 1, 10, 1, 75};
  first.ModMutate(rng);
  int changed = 0;
  for (std::size_t j = 0; j < 6; ++j) {
    // The second assignment was never mutated, yet it must show the first one's change.
    EXPECT_EQ(second.goodies[0].vars[j], first.goodies[0].vars[j]);
    if (second.goodies[0].vars[j] != was[j]) {
      ++changed;
      EXPECT_GE(second.goodies[0].vars[j], (*g.min)[j]);
      EXPECT_LT(second.goodies[0].vars[j], (*g.max)[j]);
    }
  }
  EXPECT_EQ(changed, 1);
  // The shared change moves both fitnesses alike.
  EXPECT_EQ(GoodyFitness(first), GoodyFitness(second));
}

TEST(Goody, CrossoverCutsAtTheShorterLength) {
  vorn::alg::Rand rng(2);
  std::vector<Goody> three, five;
  for (int i = 0; i < 3; ++i) three.push_back(NewGoody(rng));
  for (int i = 0; i < 5; ++i) five.push_back(NewGoody(rng));
  const auto opt = options(100, 1, 6);
  const GoodyAssignment a(three, opt), b(five, opt);
  std::set<std::size_t> cuts;
  for (std::int64_t seed = 1; seed <= 60; ++seed) {
    // draw and ref start alike; ref's first uniform reproduces the cut that Crossover takes from
    // draw.
    vorn::alg::Rand draw(seed), ref(seed);
    const std::size_t cut = static_cast<std::size_t>(std::ceil(ref.Uniform() * 3));
    cuts.insert(cut);
    const auto child = std::dynamic_pointer_cast<GoodyAssignment>(a.Crossover(b, draw));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->goodies.size(), 5u);
    EXPECT_EQ(child->opt, opt);
    EXPECT_NE(child.get(), &b);
    for (std::size_t i = 0; i < 5; ++i) {
      // Below the cut, the child holds three's goodies, and from the cut on it holds five's,
      // storage shared in both.
      EXPECT_TRUE(same(child->goodies[i], i < cut ? three[i] : five[i])) << seed << " " << i;
    }
  }
  // Over 60 seeds every cut from 1 to the shorter length 3 occurs, and 0 never does.
  EXPECT_EQ(cuts, (std::set<std::size_t>{1, 2, 3}));
  // A cut at 0, as an empty first parent always gives: the second's list.
  const GoodyAssignment empty({}, opt);
  // An empty first parent gives a cut of 0, so the child is the second parent's list.
  const auto child = std::dynamic_pointer_cast<GoodyAssignment>(empty.Crossover(b, rng));
  ASSERT_EQ(child->goodies.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(same(child->goodies[i], five[i]));
}

// An individual of another kind.
struct Stranger : ulvar::pop::Individual {
  bool CanCrossover(const Individual&) const override { return true; }
  ulvar::pop::IndividualPtr Crossover(const Individual&, vorn::alg::Rand&) const override {
    return nullptr;
  }
  std::int64_t Fitness(const ulvar::pop::TestData&, const ulvar::pop::TestData&) const override {
    return 0;
  }
  void Mutate(vorn::alg::Rand&) override {}
  void Print() const override {}
};

TEST(Goody, CrossoverOnlyWithAssignments) {
  vorn::alg::Rand rng(2);
  const auto opt = options(100, 1, 6);
  const GoodyAssignment a({NewGoody(rng), NewGoody(rng)}, opt);
  const Stranger s;
  EXPECT_TRUE(a.CanCrossover(a));
  EXPECT_FALSE(a.CanCrossover(s));
  // Crossover with a stranger returns a copy of a that shares its goodies.
  const auto copy = std::dynamic_pointer_cast<GoodyAssignment>(a.Crossover(s, rng));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->goodies.size(), 2u);
  EXPECT_TRUE(same(copy->goodies[0], a.goodies[0]));
  EXPECT_TRUE(same(copy->goodies[1], a.goodies[1]));
}

TEST(Goody, PrintWritesOneLine) {
  ::testing::internal::CaptureStdout();
  // An empty assignment is enough, since Print ignores its contents.
  GoodyAssignment({}, options(0, 0, 0)).Print();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Goody Assignment\n");
}

// Conversion and the whole run make real pickups: a fresh scene with the
// game's images behind the file hooks.
class GoodyPickups : public testing_support::WorldFixture {
 protected:
  // Binds the file hooks to the packaged assets, so LoadSprite finds the game's pickup images.
  static void SetUpTestSuite() {
    WorldFixture::SetUpTestSuite();
    vorn::fileutil::BindataFn = packaged::Asset;
    vorn::fileutil::BindataDir = packaged::AssetDir;
  }
  void SetUp() override {
    WorldFixture::SetUp();
    // Upgrade pickups need the firearm images, and the fixed seed makes each test's draws repeat.
    firearms::InitFirearms();
    SeedGeneration(17);
  }

  // An empty array when the pickup's renderable is not a sprite, for example a colour box of
  // another type.
  static std::array<std::uint8_t, 4> pixel(const std::shared_ptr<effects::Pickup>& p, int x,
                                           int y) {
    auto s = std::dynamic_pointer_cast<vorn::render::Sprite>(p->R);
    if (!s) return {};
    return s->GetRGBA()->RGBAAt(x, y);
  }
  // Compares all 16 by 16 pixels of the pickup's sprite with a freshly loaded copy of the image.
  static bool looksLike(const std::shared_ptr<effects::Pickup>& p, const std::string& image) {
    auto want = vorn::render::LoadSprite(image);
    auto got = std::dynamic_pointer_cast<vorn::render::Sprite>(p->R);
    if (!want || !got) return false;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        if (got->GetRGBA()->RGBAAt(x, y) != want->GetRGBA()->RGBAAt(x, y)) return false;
      }
    }
    return true;
  }
};

TEST_F(GoodyPickups, PlainPickupsByBand) {
  struct {
    std::int64_t typ;
    double v;
    std::int64_t bonus;
    std::string image;  // empty: a colour box
  } cases[] = {
      {RationsGoodyKind, 0.9, effects::RationsBonus, ""},
      {AmmoGoodyKind, 0, firearms::NormalAmmoBonus, "16x16/normal_pickup.png"},
      {AmmoGoodyKind, 0.34, firearms::NormalAmmoBonus, "16x16/normal_pickup.png"},
      {AmmoGoodyKind, 0.35, firearms::PierceAmmoBonus, "16x16/pierce_pickup.png"},
      {AmmoGoodyKind, 0.6, firearms::SmokeAmmoBonus, "16x16/smoke_pickup.png"},
      {AmmoGoodyKind, 0.7, firearms::ExtinguisherAmmoBonus, "16x16/extinguish_pickup.png"},
      {AmmoGoodyKind, 0.8, firearms::FireAmmoBonus, "16x16/fire_pickup.png"},
      {SpecialAmmoGoodyKind, 0.1, effects::OilAmmoBonus, "16x16/oil_pickup.png"},
      {SpecialAmmoGoodyKind, 0.2, effects::LaserAmmoBonus, "16x16/laser_pickup.png"},
      {SpecialAmmoGoodyKind, 0.35, effects::BindAmmoBonus, "16x16/bind_pickup.png"},
      {SpecialAmmoGoodyKind, 0.6, effects::SleepAmmoBonus, "16x16/sleep_pickup.png"},
      {SpecialAmmoGoodyKind, 0.7, effects::TreloAmmoBonus, "16x16/trelo_pickup.png"},
      {SpecialAmmoGoodyKind, 0.8, effects::AllAmmoBonus, "16x16/normal_pickup.png"},
      {GrenadeGoodyKind, 0.2, effects::IncendiaryGrenadeBonus, ""},
      {GrenadeGoodyKind, 0.25, effects::FlashGrenadeBonus, ""},
      {GrenadeGoodyKind, 0.6, effects::SmokeGrenadeBonus, ""},
      {GrenadeGoodyKind, 0.8, effects::EMPGrenadeBonus, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.typ) + " at " + std::to_string(c.v));
    auto p = ConvertGoody(goodyOf(c.typ, {c.v}));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Bonus, c.bonus);
    EXPECT_EQ(p->Effect(), nullptr);  // no shine
    EXPECT_EQ(p->Space->GetPos(), std::make_pair(0.0, 0.0));
    // Every plain pickup is drawn on layer 32.
    EXPECT_EQ(p->R->GetLayer(), 32);
    if (c.image.empty()) {
      const std::array<std::uint8_t, 4> colour =
          c.typ == RationsGoodyKind ? std::array<std::uint8_t, 4>{255, 255, 255, 255}
                                    : std::array<std::uint8_t, 4>{255, 10, 255, 255};
      // The centre pixel tells the two colour boxes apart: white for rations, magenta for
      // grenades.
      EXPECT_EQ(pixel(p, 8, 8), colour);
    } else {
      EXPECT_TRUE(looksLike(p, c.image));
    }
    // Destroying each pickup keeps the shared scene free for the next case.
    p->Destroy();
  }
}

TEST_F(GoodyPickups, UpgradesAndFirearms) {
  for (std::int64_t kind = 0; kind < 5; ++kind) {
    // kind + 0.99 truncates to kind, so each of the five upgrades is reached once.
    auto p = ConvertGoody(goodyOf(UpgradeGoodyKind, {static_cast<double>(kind) + 0.99}));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Bonus, firearms::UpgradeBonus);
    EXPECT_EQ(std::any_cast<std::shared_ptr<const firearms::Upgrade>>(p->Payload),
              firearms::Upgrades()[static_cast<std::size_t>(kind)]);
    p->Destroy();
  }
  struct {
    std::int64_t typ;
    std::vector<double> vars;
    std::string name;
    std::int64_t range;
  } cases[] = {
      {PistolGoodyKind, {3.7, 4.2, 20.9, 5.5, 2.1}, "Pistol", 0},
      {RifleGoodyKind, {1.5, 9.2, 3.3, 2.2, 7.7}, "Rifle", 0},
      {SprayGoodyKind, {5.1, 2.2, 3.3, 44.4, 5.5, 300.3}, "Spray", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Goody g = goodyOf(c.typ, c.vars);
    auto p = ConvertGoody(g);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Bonus, firearms::ToolBonus);
    EXPECT_NE(p->Effect(), nullptr);  // shines by its quality
    const auto& f = std::any_cast<const firearms::Firearm&>(p->Payload);
    EXPECT_EQ(f.Name, c.name);
    EXPECT_EQ(f.Damage, vorn::alg::TruncToInt64(c.vars[1]));
    EXPECT_EQ(f.Delay, vorn::alg::TruncToInt64(c.vars[2]));
    EXPECT_EQ(f.Spread, vorn::alg::TruncToInt64(c.vars[3]));
    EXPECT_EQ(f.AmmoPerShot, vorn::alg::TruncToInt64(c.vars[4]));
    // A pistol or rifle has no range variable, so it keeps its new firearm's range, expected to be
    // 0.
    EXPECT_EQ(f.Range, c.range);
    EXPECT_EQ(f.Volume, 3);
    // The accepted kinds are drawn anew from the firearm's own kinds.
    const auto kinds = f.AmmoTypes->Labels();
    // The number of accepted kinds equals the first variable truncated, even though the labels are
    // drawn anew.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(c.vars[0]));
    for (auto k : kinds) {
      const auto& list = c.typ == SprayGoodyKind ? firearms::sprayTypes : firearms::ammoTypes;
      EXPECT_NE(std::find(list.begin(), list.end(), k), list.end()) << k;
    }
    p->Destroy();
  }
}

TEST_F(GoodyPickups, ConversionDrawsFromGenerationsGenerator) {
  const Goody g = goodyOf(RifleGoodyKind, {3.5, 9.2, 3.3, 2.2, 7.7});
  // The process-wide seeds differ between the two conversions while generation's seeds are equal,
  // so only generation's generator can make the results match.
  vorn::alg::Seed(1);
  SeedGeneration(5);
  auto p = ConvertGoody(g);
  vorn::alg::Seed(2);  // the process-wide generator plays no part
  SeedGeneration(5);
  auto q = ConvertGoody(g);
  EXPECT_EQ(std::any_cast<const firearms::Firearm&>(p->Payload).AmmoTypes->Labels(),
            std::any_cast<const firearms::Firearm&>(q->Payload).AmmoTypes->Labels());
  EXPECT_EQ(std::any_cast<const firearms::Firearm&>(p->Payload).AmmoType.Load(),
            std::any_cast<const firearms::Firearm&>(q->Payload).AmmoType.Load());
  p->Destroy();
  q->Destroy();
}

TEST_F(GoodyPickups, NoBoundsNoEvolution) {
  // Takes the first draw that follows seed 8, so that a generator left untouched can be recognised
  // afterwards.
  const std::uint64_t next = [] {
    SeedGeneration(8);
    return Generator().Next();
  }();
  SeedGeneration(8);
  EXPECT_TRUE(GenerateGoodies(0, 0, 3).empty());
  EXPECT_EQ(Generator().Next(), next);  // not a single draw
}

// What a list of pickups is, for comparing runs.
std::vector<std::string> describe(const std::vector<std::shared_ptr<effects::Pickup>>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) {
    std::string d = std::to_string(p->Bonus);
    if (const auto* f = std::any_cast<firearms::Firearm>(&p->Payload)) {
      d += " " + f->Name + " " + std::to_string(f->Damage) + " " + std::to_string(f->Delay) + " " +
           std::to_string(f->Spread) + " " + std::to_string(f->AmmoPerShot) + " " +
           std::to_string(f->Range) + " " + std::to_string(f->AmmoTypes->Len());
    }
    out.push_back(d);
  }
  return out;
}

TEST_F(GoodyPickups, EqualBoundsGiveThatMany) {
  for (std::int64_t d : {0, 2, 4}) {
    // Equal bounds 2 and 2 must give exactly two pickups, whatever the goal.
    const auto pickups = GenerateGoodies(2, 2, d);
    ASSERT_EQ(pickups.size(), 2u) << d;
    for (const auto& p : pickups) {
      ASSERT_NE(p, nullptr);
      p->Destroy();
    }
  }
}

TEST_F(GoodyPickups, AFixedSeedGivesTheSameList) {
  SeedGeneration(1234);
  // A whole run, evolution and conversion together, must repeat under the same generation seed.
  const auto first = GenerateGoodies(3, 6, 2);
  SeedGeneration(1234);
  const auto second = GenerateGoodies(3, 6, 2);
  EXPECT_GE(first.size(), 3u);
  EXPECT_LE(first.size(), 6u);
  for (const auto& p : first) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Space->GetPos(), std::make_pair(0.0, 0.0));
  }
  EXPECT_EQ(describe(first), describe(second));
  // Both lists are destroyed, so that their pickups do not stay in the shared scene.
  for (const auto& p : first) p->Destroy();
  for (const auto& p : second) p->Destroy();
}

}  // namespace
}  // namespace trelo::structure::goody
