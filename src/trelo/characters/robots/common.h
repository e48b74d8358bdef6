// What the three robots share: their sheet animations, their bind hits and
// the end of an enemy robot.
#pragma once

#include <cstdint>
#include <memory>
#include <numbers>
#include <string>

#include "trelo/characters/ai.h"
#include "trelo/characters/interfaces.h"
#include "vorn/physics/vector.h"
#include "vorn/render/renderable.h"

namespace trelo::characters::robots {

// Degrees in one radian, for the robots' aim angles.
inline constexpr double degPerRad = 180 / std::numbers::pi;

// The four-frame walk of row row of a 16 by 32 sheet (columns 0, 1, 2, 1) at
// fps, mirrored when flip, wrapped so that status tints can be taken back.
// Null, logged, when the sheet cannot be loaded.
std::shared_ptr<vorn::render::Modifiable> sheetAnimation(const std::string& file, double fps,
                                                         std::int64_t row, bool flip);

// A bind hit on a robot: amount goes to the stun gradient; when taken, the
// stun puff at (x, y) on the world level.
void bindHit(Effectoid& e, double x, double y, std::int64_t amount);

// The damage factors of a robot's resistances; a factor of 0 leaves that
// kind's damage whole.
struct Resistances {
  double Normal = 0;
  double Laser = 0;
  double Water = 0;
  double OilAndFire = 0;
};

// The damage a robot takes from a hit {kind, amount}: binds only stun (0
// damage), sleep does nothing, a kind with a factor does trunc(amount *
// factor) + 1, any other its whole amount.
std::int64_t robotResistance(Effectoid& e, double x, double y, Label kind, std::int64_t amount,
                             const Resistances& r);

// The explosion, sound and "Noise" [x, y, 5] of a robot's death at (x, y).
void explodeRobot(double x, double y, const std::string& sound);

// The rest of an enemy robot's death: position to -1000, bindings removed,
// drawing undrawn, foot and body out of the world tree for good (later moves leave them out), the
// entity dropped, "EnemyKilled" counted.
void removeEnemy(AI& ai);

}  // namespace trelo::characters::robots
