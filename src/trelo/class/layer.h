// World layers of things the game draws above their surroundings.
#pragma once

#include <cstdint>

#include "vorn/physics/vector.h"

namespace trelo::class_ {

// The world layer of a particle, tracer or thrown object at v: v's y (offset
// included) truncated toward zero, plus 48, so that it lies above the
// objects around it (which lie at their y plus 32).
std::int64_t DrawParticle(const vorn::physics::Vector& v);

}  // namespace trelo::class_
