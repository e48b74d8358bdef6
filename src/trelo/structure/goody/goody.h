// Goody assignment: which pickups a level offers on its goody spots, evolved
// per level. Candidate sets of goodies are scored by how close their summed
// rating comes to a goal that grows with difficulty and by how many kinds
// they hold; the best set found is turned into world pickups.
//
//   auto pickups = goody::GenerateGoodies(needed, needed + wanted, difficulty);
//   // the first `needed` go on the needed spots, the rest on the wanted ones
//
// Every draw comes from level generation's own generator (generation.h), so
// a level's pickups repeat with its seed.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/effects/pickup.h"
#include "trelo/structure/generation.h"
#include "trelo/tools/firearms/firearm.h"
#include "ulvar/env/env.h"
#include "ulvar/pop/pop.h"
#include "vorn/alg/random.h"

namespace trelo::structure::goody {

// Goody kinds.
inline constexpr std::int64_t RationsGoodyKind = 0;
inline constexpr std::int64_t AmmoGoodyKind = 1;
inline constexpr std::int64_t SpecialAmmoGoodyKind = 2;
inline constexpr std::int64_t GrenadeGoodyKind = 3;
inline constexpr std::int64_t UpgradeGoodyKind = 4;
inline constexpr std::int64_t PistolGoodyKind = 5;
inline constexpr std::int64_t RifleGoodyKind = 6;
inline constexpr std::int64_t SprayGoodyKind = 7;
inline constexpr std::int64_t GoodyKinds = 8;

// One gene: a kind and its variables with their bounds. The variables are
// shared by every copy of the goody, so a change of a variable shows in every
// assignment holding a copy. The bounds are the kind's own, made once and
// shared by every goody of the kind; nothing writes them. They are held by
// plain reference (never null), so that copying a goody, which the evolution
// does by the hundred thousand, costs one shared count and not three.
//
// Variables by kind: kinds 0 to 3 one in [0, 1) (which pickup), kind 4 one in
// [0, 5) (the upgrade kind), firearms five or six: accepted kinds, damage,
// delay, spread, ammunition per shot and, for sprayers, range.
struct Goody {
  std::int64_t typ = 0;
  ulvar::env::F vars;
  const ulvar::env::F* min = nullptr;
  const ulvar::env::F* max = nullptr;

  // Fixed ratings for kinds 0 to 4 (40, 15, 50, 10, 45), a firearm's quality
  // score for kinds 5 to 7, 0 for any other kind. Only reads; allocates
  // nothing.
  double Rate() const;
  // f with the goody's stats: accepted kinds 0 .. n - 1 (n the first
  // variable truncated; only their number matters), damage, delay, spread and
  // ammunition per shot from the next four truncated, volume 3, and the range
  // from the sixth when there is one. Every other field is f's. No draw.
  tools::firearms::Firearm createFirearm(tools::firearms::Firearm f) const;
};

// Settings shared by every assignment of one run.
struct GoodyOptions {
  double GoalTotalFitness = 0;
  double RemovalMutationChance = 0.05;
  double AdditionMutationChance = 0.05;
  double ModMutationChance = 0.4;
  double ReplaceMutationChance = 0.01;
  // Bounds of an assignment's length.
  std::int64_t MaxSize = 0;
  std::int64_t MinSize = 0;
};

// One individual of the evolution: a list of goodies. Lower fitness is better.
class GoodyAssignment : public ulvar::pop::Individual {
 public:
  GoodyAssignment(std::vector<Goody> goodies, std::shared_ptr<const GoodyOptions> opt)
      : goodies(std::move(goodies)), opt(std::move(opt)) {}

  // True exactly when other is a GoodyAssignment.
  bool CanCrossover(const ulvar::pop::Individual& other) const override;
  // One-point crossover: this one's first ceil(u * shorter length) goodies,
  // then other's from there on; as long as other, with the same options.
  // Goodies are copied (their vectors shared). Another kind of individual
  // gives a copy of this one.
  ulvar::pop::IndividualPtr Crossover(const ulvar::pop::Individual& other,
                                      vorn::alg::Rand& rng) const override;
  // GoodyFitness of this assignment; the tests are ignored.
  std::int64_t Fitness(const ulvar::pop::TestData& inputs,
                       const ulvar::pop::TestData& expected) const override;
  // Four draws, always all made first, then each mutation whose draw is
  // below its chance: removal, addition, replacement, modification.
  void Mutate(vorn::alg::Rand& rng) override;
  // Removes a random goody while longer than MinSize.
  void RemoveMutate(vorn::alg::Rand& rng);
  // Appends a new goody while shorter than MaxSize.
  void AddMutate(vorn::alg::Rand& rng);
  // Replaces a random goody by a new one; nothing on an empty assignment.
  void ReplaceMutate(vorn::alg::Rand& rng);
  // Redraws one random variable of one random goody within its bounds, in
  // the shared vector; nothing on an empty assignment.
  void ModMutate(vorn::alg::Rand& rng);
  // Writes "Goody Assignment" on standard output.
  void Print() const override;

  std::vector<Goody> goodies;
  std::shared_ptr<const GoodyOptions> opt;
};

// Pickups for a level: between min and max of them (max included), evolved
// against the goal 50 * difficulty + 50, each registered, drawn and standing
// at (0, 0). None, without evolving, when min and max are both 0. Needs the
// firearm images (firearms::InitFirearms) for upgrade pickups.
std::vector<std::shared_ptr<effects::Pickup>> GenerateGoodies(std::int64_t min, std::int64_t max,
                                                              std::int64_t difficulty);

// The options GenerateGoodies runs with.
GoodyOptions goodyOptions(std::int64_t min, std::int64_t max, std::int64_t difficulty);
// GenerateGoodies' evolution without the conversion: 210 assignments in 3
// demes, tournaments of 2 with parent proportion 3, random pairing, 2 to 4
// elites per deme, migration chance 0.05, at most 1000 generations. Returns
// the best assignment.
std::shared_ptr<GoodyAssignment> evolveGoodies(const GoodyOptions& opt);

// size new assignments sharing the options, which must be a GoodyOptions;
// none for any other value.
std::vector<ulvar::pop::IndividualPtr> GeneratePopulation(const std::any& options,
                                                          std::int64_t size,
                                                          vorn::alg::Rand& rng = Generator());
// A new assignment of MinSize + a draw below MaxSize - MinSize goodies; of
// MinSize goodies, without that draw, when MaxSize is not above MinSize.
std::shared_ptr<GoodyAssignment> GenerateGoodyAssignment(std::shared_ptr<const GoodyOptions> opt,
                                                         vorn::alg::Rand& rng = Generator());
// A goody of a uniform kind with its variables drawn uniformly within their
// bounds, in index order.
Goody NewGoody(vorn::alg::Rand& rng = Generator());
// The lower and upper bounds of the kind's variables (kinds 0 to 7; others
// have none), the vectors every goody of the kind refers to.
const ulvar::env::F& KindMin(std::int64_t typ);
const ulvar::env::F& KindMax(std::int64_t typ);
// The world pickup of a goody at (0, 0). Firearm kinds draw a new random
// firearm and its accepted kinds from rng. Null for a kind outside 0 to 7,
// and for an upgrade before firearms::InitFirearms.
std::shared_ptr<effects::Pickup> ConvertGoody(const Goody& g, vorn::alg::Rand& rng = Generator());
// The summed rating's distance to the goal, truncated, plus 80, less 10 for
// each different kind held: 0 for all eight kinds within 1 of the goal.
std::int64_t GoodyFitness(const GoodyAssignment& a);

}  // namespace trelo::structure::goody
