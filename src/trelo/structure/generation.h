// Level generation's own random stream.
//
// Every random number of level generation comes from this generator, never
// from the process-wide one, so a level repeats exactly from its seed however
// many draws other tasks make meanwhile. A generation starts by seeding it
// from the process-wide generator; a test seeds it directly:
//
//   structure::SeedGeneration(42);        // a test: fixed levels
//   structure::StartGeneration();         // a generation: one process-wide draw
//   std::int64_t side = structure::Below(2);
//   auto exits = room::shuffleExits(candidates, 2);   // draws from it too
//
// Helpers that take a generator (vorn::alg's choosers, ShuffleRects) are
// given Generator().
//
// Rooms that poll integer ranges of their own get them from NewLinear here:
// each range's private generator takes its seed from the seed source, which
// by default draws the seed from this generator, so those ranges repeat with
// the level too. A test may install a seed source of its own.
//
// Generation runs on one task at a time; the generator has its own lock, so
// draws from other tasks are safe but make the order of draws depend on timing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dorva/intrange/intrange.h"
#include "vorn/alg/random.h"

namespace trelo::structure {

// The generator of level generation.
vorn::alg::Rand& Generator();

// Seeds the generator with the given seed.
void SeedGeneration(std::int64_t seed);
// Seeds the generator with one draw from the process-wide generator; called
// when a level generation starts.
void StartGeneration();

// A uniform integer in [0, n) from the generator; 0 when n is 0 or below.
std::int64_t Below(std::int64_t n);
// A uniform number in [0, 1) from the generator.
double Uniform();

// Where the private generators of ranges get their seeds.
using SeedSource = std::function<std::int64_t()>;
// Installs a seed source; an empty one restores the default (a draw from
// Generator()).
void SetSeedSource(SeedSource source);
// The next seed for a range's generator.
std::int64_t RangeSeed();

// An integer range over both bounds (in either order), polled from a
// generator of its own seeded by RangeSeed(); equal bounds give a constant
// range and take no seed.
std::shared_ptr<dorva::intrange::Range> NewLinear(std::int64_t a, std::int64_t b);

}  // namespace trelo::structure
