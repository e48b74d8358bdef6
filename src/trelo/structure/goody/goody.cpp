/*
 * Evolves the set of pickups a level offers. GenerateGoodies builds options with goodyOptions, and
 * evolveGoodies fills a population through GeneratePopulation, GenerateGoodyAssignment and
 * NewGoody. It then runs ulvar's demes, which call each GoodyAssignment's Crossover, Mutate and
 * Fitness; Fitness is GoodyFitness, which sums each Goody's Rate. The best assignment's goodies
 * are turned into world pickups by ConvertGoody, in list order. The bound vectors are built once
 * by boundVectors, and every goody points into them through KindMin and KindMax. The evolution,
 * the population and the conversion draw from generation's Generator().
 */
#include "trelo/structure/goody/goody.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "trelo/effects/bonus.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "ulvar/cross/cross.h"
#include "ulvar/pairing/pairing.h"
#include "ulvar/selection/selection.h"
#include "ulvar/ulvar.h"
#include "vorn/alg/numeric.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"

namespace trelo::structure::goody {

namespace firearms = tools::firearms;
using vorn::alg::TruncToInt64;
using vorn::render::Color;

namespace {

// The bounds of each kind's variables.
struct kindBounds {
  // How many variables the kind uses; only the first n entries of min and max mean anything, and
  // the rest stay zero.
  std::size_t n;
  std::array<double, 6> min, max;
};

// One row per kind, in the order of the kind constants 0 to 7. NewGoody and ModMutate draw each
// variable in [min, max), so the sprayer's range, for example, lies in [75, 500).
constexpr std::array<kindBounds, GoodyKinds> bounds = {{
    {1, {0}, {1}},
    {1, {0}, {1}},
    {1, {0}, {1}},
    {1, {0}, {1}},
    {1, {0}, {5}},
    {5, {1, 1, 10, 1, 1}, {6, 21, 40, 20, 40}},
    {5, {1, 1, 1, 1, 1}, {6, 10, 50, 40, 20}},
    {6, {1, 1, 1, 10, 1, 75}, {6, 5, 6, 85, 50, 500}},
}};

// The bounds as vectors, made once. Never destroyed, like other process-wide
// state that tasks may read at exit.
struct kindVectors {
  // The first n bounds of a kind as ulvar vectors, the form Randomize and ModMutate read.
  ulvar::env::F min, max;
};

// Built on the first call; a function-local static is initialised once even when several threads
// call first. Entry GoodyKinds stays default-constructed and serves every kind outside 0 to 7.
const std::array<kindVectors, GoodyKinds + 1>& boundVectors() {
  static const auto* vectors = [] {
    // The last entry, with no values, belongs to every other kind.
    auto* v = new std::array<kindVectors, GoodyKinds + 1>;
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      // Each vector is sized to the kind's n before the n bounds are copied in, so a goody's
      // variable count equals its bounds' length.
      const auto n = static_cast<std::int64_t>(bounds[k].n);
      (*v)[k] = {ulvar::env::NewF(n, 0), ulvar::env::NewF(n, 0)};
      for (std::size_t i = 0; i < bounds[k].n; ++i) {
        (*v)[k].min[i] = bounds[k].min[i];
        (*v)[k].max[i] = bounds[k].max[i];
      }
    }
    return v;
  }();
  // The array is never freed, so the pointers that goodies keep to these vectors stay valid for
  // the whole process.
  return *vectors;
}

// Ratings of kinds 0 to 4, indexed by kind; firearms are rated from their variables instead.
constexpr std::array<double, 5> fixedRatings = {40, 15, 50, 10, 45};

bool isFirearm(std::int64_t typ) {
  return typ == PistolGoodyKind || typ == RifleGoodyKind || typ == SprayGoodyKind;
}

// A kind-2 goody's pickup for its variable.
std::pair<std::int64_t, std::string> specialAmmo(double v) {
  if (v < 0.2) return {effects::OilAmmoBonus, "16x16/oil_pickup.png"};
  if (v < 0.35) return {effects::LaserAmmoBonus, "16x16/laser_pickup.png"};
  if (v < 0.6) return {effects::BindAmmoBonus, "16x16/bind_pickup.png"};
  if (v < 0.7) return {effects::SleepAmmoBonus, "16x16/sleep_pickup.png"};
  if (v < 0.8) return {effects::TreloAmmoBonus, "16x16/trelo_pickup.png"};
  return {effects::AllAmmoBonus, "16x16/normal_pickup.png"};
}

// Same banding as specialAmmo: 0.25 already gives a flash grenade, and the last branch covers
// [0.8, 1).
std::int64_t grenadeBonus(double v) {
  if (v < 0.25) return effects::IncendiaryGrenadeBonus;
  if (v < 0.6) return effects::FlashGrenadeBonus;
  if (v < 0.8) return effects::SmokeGrenadeBonus;
  return effects::EMPGrenadeBonus;
}

// A pickup standing at (0, 0) with no glitter, the form every non-firearm, non-upgrade kind takes.
std::shared_ptr<effects::Pickup> plainPickup(std::int64_t bonus,
                                             std::shared_ptr<vorn::render::Renderable> r) {
  return effects::NewPickup(0, 0, bonus, effects::NoGlitter, std::move(r));
}

}  // namespace

double Goody::Rate() const {
  if (typ >= 0 && typ < static_cast<std::int64_t>(fixedRatings.size())) {
    return fixedRatings[static_cast<std::size_t>(typ)];
  }
  // A firearm whose variables were built short, for example through a wrong kind, rates 0 rather
  // than reading past the end.
  if (!isFirearm(typ) || vars.size() < 5) return 0;
  // The score of createFirearm on the empty firearm, read from the variables
  // without building one: rating runs hundreds of thousands of times a level.
  return firearms::QualityScore(firearms::QualityStats{
      .Damage = TruncToInt64(vars[1]),
      .Spread = TruncToInt64(vars[3]),
      .Delay = TruncToInt64(vars[2]),
      .AmmoPerShot = TruncToInt64(vars[4]),
      .Range = vars.size() > 5 ? TruncToInt64(vars[5]) : 0,
      .Kinds = std::max<std::int64_t>(TruncToInt64(vars[0]), 0),
  });
}

firearms::Firearm Goody::createFirearm(firearms::Firearm f) const {
  // A goody with no variables leaves f's accepted kinds as they were; otherwise a fresh set
  // replaces them, and it is empty when the first variable truncates to 0 or below.
  if (vars.size() > 0) {
    auto kinds = std::make_shared<firearms::LabelSet>();
    for (firearms::Label l = 0; l < TruncToInt64(vars[0]); ++l) kinds->Insert(l);
    f.AmmoTypes = std::move(kinds);
  }
  if (vars.size() > 1) f.Damage = TruncToInt64(vars[1]);
  if (vars.size() > 2) f.Delay = TruncToInt64(vars[2]);
  if (vars.size() > 3) f.Spread = TruncToInt64(vars[3]);
  if (vars.size() > 4) f.AmmoPerShot = TruncToInt64(vars[4]);
  // Volume is set whatever the variables hold; only Range is conditional, so a pistol or rifle
  // keeps the range of the firearm handed in.
  f.Volume = 3;
  if (vars.size() > 5) f.Range = TruncToInt64(vars[5]);
  return f;
}

bool GoodyAssignment::CanCrossover(const ulvar::pop::Individual& other) const {
  return dynamic_cast<const GoodyAssignment*>(&other) != nullptr;
}

ulvar::pop::IndividualPtr GoodyAssignment::Crossover(const ulvar::pop::Individual& other,
                                                     vorn::alg::Rand& rng) const {
  const auto* o = dynamic_cast<const GoodyAssignment*>(&other);
  // The copy shares each goody's variable storage with this assignment, so a later ModMutate on
  // either shows in both.
  if (!o) return std::make_shared<GoodyAssignment>(goodies, opt);
  return std::make_shared<GoodyAssignment>(
      ulvar::cross::PointCrossover(goodies, o->goodies, 1, rng), opt);
}

std::int64_t GoodyAssignment::Fitness(const ulvar::pop::TestData&,
                                      const ulvar::pop::TestData&) const {
  return GoodyFitness(*this);
}

void GoodyAssignment::Mutate(vorn::alg::Rand& rng) {
  // The four draws in one hold of the generator's lock: mutation runs for
  // every slot of every generation.
  std::array<double, 4> u;
  // The count of draws is fixed at four whatever the chances are, so the stream position after a
  // mutation does not depend on which mutations ran.
  rng.Uniforms(u);
  // Order matters: each step sees the previous step's result, so a removal followed by an addition
  // can leave the length unchanged. Replacement is tested third and modification last, whatever
  // order the options list them in.
  if (u[0] < opt->RemovalMutationChance) RemoveMutate(rng);
  if (u[1] < opt->AdditionMutationChance) AddMutate(rng);
  if (u[2] < opt->ReplaceMutationChance) ReplaceMutate(rng);
  if (u[3] < opt->ModMutationChance) ModMutate(rng);
}

void GoodyAssignment::RemoveMutate(vorn::alg::Rand& rng) {
  const auto n = static_cast<std::int64_t>(goodies.size());
  // The n == 0 test keeps Below from being asked for an empty range when MinSize is zero or
  // negative.
  if (n <= opt->MinSize || n == 0) return;
  // erase keeps the order of the remaining goodies.
  goodies.erase(goodies.begin() + rng.Below(n));
}

void GoodyAssignment::AddMutate(vorn::alg::Rand& rng) {
  if (static_cast<std::int64_t>(goodies.size()) >= opt->MaxSize) return;
  goodies.push_back(NewGoody(rng));
}

void GoodyAssignment::ReplaceMutate(vorn::alg::Rand& rng) {
  if (goodies.empty()) return;
  // The index is drawn before NewGoody makes its draws; swapping them would change every later
  // draw of a seeded run.
  goodies[static_cast<std::size_t>(rng.Below(static_cast<std::int64_t>(goodies.size())))] =
      NewGoody(rng);
}

void GoodyAssignment::ModMutate(vorn::alg::Rand& rng) {
  if (goodies.empty()) return;
  // g is a const reference, yet the assignment at the end still writes, because the variable
  // storage is shared and not owned by this copy.
  const Goody& g =
      goodies[static_cast<std::size_t>(rng.Below(static_cast<std::int64_t>(goodies.size())))];
  // Goodies built without bounds are left untouched.
  if (!g.min || !g.max) return;
  // Taking the shortest of the three lengths keeps the index inside every vector even if a goody's
  // variables and bounds disagree in size.
  const std::size_t n = std::min({g.vars.size(), g.min->size(), g.max->size()});
  if (n == 0) return;
  const auto j = static_cast<std::size_t>(rng.Below(static_cast<std::int64_t>(n)));
  // With u in [0, 1), the new value lies in [min, max): a sprayer's range with min 75, max 500 and
  // u = 0.5 becomes 287.5.
  g.vars[j] = (*g.min)[j] + ((*g.max)[j] - (*g.min)[j]) * rng.Uniform();
}

void GoodyAssignment::Print() const {
  std::puts("Goody Assignment");
}

GoodyOptions goodyOptions(std::int64_t min, std::int64_t max, std::int64_t difficulty) {
  GoodyOptions opt;
  // Difficulty 2 gives a goal of 150; the mutation chances keep their defaults.
  opt.GoalTotalFitness = 50 * static_cast<double>(difficulty) + 50;
  opt.MaxSize = max;
  opt.MinSize = min;
  return opt;
}

std::shared_ptr<GoodyAssignment> evolveGoodies(const GoodyOptions& opt) {
  vorn::alg::Rand& rng = Generator();
  // Draw order for a seeded level: first the 210 members, then the elite range's seed, then the
  // run itself.
  const auto members = GeneratePopulation(opt, 210, rng);
  const auto elites = NewLinear(2, 4);
  auto group = ulvar::MakeDemes(
      3, members, {std::make_shared<ulvar::selection::DeterministicTournament>(2, 3)},
      {std::make_shared<ulvar::pairing::Random>()}, {{0}}, {{0}}, 1, 0, *elites, 0.05);
  // The cast yields null when the run returns nothing or an individual of another kind, which
  // GenerateGoodies answers with an empty list.
  return std::dynamic_pointer_cast<GoodyAssignment>(ulvar::SilentRunDemeGroup(group, 1000, rng));
}

std::vector<std::shared_ptr<effects::Pickup>> GenerateGoodies(std::int64_t min, std::int64_t max,
                                                              std::int64_t difficulty) {
  // Returns before evolveGoodies, so the generator is left exactly where it was.
  if (min == 0 && max == 0) return {};
  const auto best = evolveGoodies(goodyOptions(min, max, difficulty));
  std::vector<std::shared_ptr<effects::Pickup>> pickups;
  if (!best) return pickups;
  pickups.reserve(best->goodies.size());
  // The conversion draws follow the evolution's draws on the same stream, so a level's pickups
  // depend on its seed and the run together.
  for (const Goody& g : best->goodies) pickups.push_back(ConvertGoody(g, Generator()));
  return pickups;
}

std::vector<ulvar::pop::IndividualPtr> GeneratePopulation(const std::any& options,
                                                          std::int64_t size, vorn::alg::Rand& rng) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing.
  const auto* o = std::any_cast<GoodyOptions>(&options);
  if (!o) return {};
  // One copy of the options is shared by every member and by every child made from them.
  const auto opt = std::make_shared<const GoodyOptions>(*o);
  std::vector<ulvar::pop::IndividualPtr> members;
  // A negative size reserves nothing and the loop then runs no time.
  members.reserve(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  for (std::int64_t i = 0; i < size; ++i) members.push_back(GenerateGoodyAssignment(opt, rng));
  return members;
}

std::shared_ptr<GoodyAssignment> GenerateGoodyAssignment(std::shared_ptr<const GoodyOptions> opt,
                                                         vorn::alg::Rand& rng) {
  // Equal bounds (a level with needed spots and no wanted one) leave no
  // room for a draw: the length is the lower bound.
  std::int64_t length = opt->MinSize;
  // Below excludes its bound, so MinSize 3 and MaxSize 6 give lengths 3 to 5; only AddMutate can
  // later reach MaxSize.
  if (opt->MaxSize > opt->MinSize) length += rng.Below(opt->MaxSize - opt->MinSize);
  std::vector<Goody> goodies;
  // A negative MinSize gives an empty assignment rather than a huge reservation.
  goodies.reserve(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  for (std::int64_t i = 0; i < length; ++i) goodies.push_back(NewGoody(rng));
  return std::make_shared<GoodyAssignment>(std::move(goodies), std::move(opt));
}

Goody NewGoody(vorn::alg::Rand& rng) {
  Goody g;
  // The kind is drawn first, then the variables in index order; reordering would change every
  // seeded result.
  g.typ = rng.Below(GoodyKinds);
  g.min = &KindMin(g.typ);
  g.max = &KindMax(g.typ);
  // The variables are sized from the kind's bounds, so kind 7 gets six and kinds 0 to 4 one.
  g.vars = ulvar::env::NewF(static_cast<std::int64_t>(g.min->size()), 0);
  g.vars.Randomize(*g.min, *g.max, rng);
  return g;
}

const ulvar::env::F& KindMin(std::int64_t typ) {
  // Any kind outside 0 to 7 maps to the empty entry, so callers get a vector of length 0 and never
  // an invalid index.
  const auto k = typ >= 0 && typ < GoodyKinds ? static_cast<std::size_t>(typ) : GoodyKinds;
  return boundVectors()[k].min;
}

const ulvar::env::F& KindMax(std::int64_t typ) {
  const auto k = typ >= 0 && typ < GoodyKinds ? static_cast<std::size_t>(typ) : GoodyKinds;
  return boundVectors()[k].max;
}

std::shared_ptr<effects::Pickup> ConvertGoody(const Goody& g, vorn::alg::Rand& rng) {
  // Every kind reads its choice from the first variable; a goody with no variables converts as if
  // it held 0.
  const double v = g.vars.size() > 0 ? g.vars[0] : 0;
  switch (g.typ) {
    case RationsGoodyKind:
      return plainPickup(effects::RationsBonus,
                         vorn::render::NewColorBox(16, 16, Color::RGBA(255, 255, 255, 255)));
    case AmmoGoodyKind: {
      auto [bonus, image] = firearms::RandomTypeOf(v);
      return plainPickup(bonus, vorn::render::LoadSprite(image));
    }
    case SpecialAmmoGoodyKind: {
      auto [bonus, image] = specialAmmo(v);
      return plainPickup(bonus, vorn::render::LoadSprite(image));
    }
    case GrenadeGoodyKind:
      return plainPickup(grenadeBonus(v),
                         vorn::render::NewColorBox(16, 16, Color::RGBA(255, 10, 255, 255)));
    case UpgradeGoodyKind:
      // The upgrade variable lies in [0, 5), so truncation gives an upgrade kind 0 to 4.
      return firearms::NewUpgrade(0, 0, TruncToInt64(v));
    case PistolGoodyKind: {
      // A new random pistol takes the goody's stats through createFirearm; the ammo-usage call
      // then gives it, from rng, as many accepted kinds as the truncated first variable.
      firearms::Firearm f = g.createFirearm(firearms::NewPistol(rng));
      firearms::NewPistolAmmoUsage(f, TruncToInt64(v), rng);
      return firearms::NewPickup(0, 0, f);
    }
    case RifleGoodyKind: {
      firearms::Firearm f = g.createFirearm(firearms::NewRifle(rng));
      firearms::NewRifleAmmoUsage(f, TruncToInt64(v), rng);
      return firearms::NewPickup(0, 0, f);
    }
    case SprayGoodyKind: {
      firearms::Firearm f = g.createFirearm(firearms::NewSpray(rng));
      firearms::NewSprayAmmoUsage(f, TruncToInt64(v), rng);
      return firearms::NewPickup(0, 0, f);
    }
    default:
      // Kinds outside 0 to 7 give null; GenerateGoodies still pushes that null into its list.
      return nullptr;
  }
}

std::int64_t GoodyFitness(const GoodyAssignment& a) {
  double sum = 0;
  unsigned kinds = 0;
  for (const Goody& g : a.goodies) {
    sum += g.Rate();
    // A bit per kind held, so duplicates count once; kinds outside 0 to 7 add nothing to it, and
    // their Rate is 0.
    if (g.typ >= 0 && g.typ < GoodyKinds) kinds |= 1u << g.typ;
  }
  // An assignment without options is measured against a goal of 0.
  const double goal = a.opt ? a.opt->GoalTotalFitness : 0;
  // The distance is truncated, so 0.9 off counts as 0. Three rations against 100 give |100 - 120|
  // = 20, plus 80, less 10, so 90. Fitness is never below 0, since eight kinds at most remove 80.
  return TruncToInt64(std::fabs(goal - sum)) + 80 - 10 * std::popcount(kinds);
}

}  // namespace trelo::structure::goody
