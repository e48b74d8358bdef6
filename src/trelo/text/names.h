// Level names: an adjective and a place word, each after a blank
// (" Hidden Bunker"). The adjective leans from deserted towards crowded as
// the level's enemy count nears the campaign's current maximum.
//
//   std::string name = text::GenerateLevelName(enemies, mix, size, maxEnemies);
//
// Both draws come from the process-wide generator, the adjective's first.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vorn/init.h"

namespace trelo::text {

// Word lists by language. Only English has them; other languages use the
// English lists.
extern const std::map<vorn::Language, std::vector<std::string>> adjectives;
extern const std::map<vorn::Language, std::vector<std::string>> places;

// The name of a level with enemyNumber enemies against maxEnemies (raised to
// enemyNumber when lower; at least 1 after that). The enemy mix and the size
// do not change the name.
std::string GenerateLevelName(std::int64_t enemyNumber, const std::array<double, 4>& enemyMix,
                              std::int64_t size, std::int64_t maxEnemies);

}  // namespace trelo::text
