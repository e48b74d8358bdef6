// The game's console commands, typed as "c NAME ..." or "cheat NAME ...":
//
//   halfSpeed                 the logic runs at 30 frames per second
//   completeLevel             the current player completes its level
//   menuWin                   the menu's start button leads to the results
//   die                       the current player's health becomes -1
//   resize WIDTH HEIGHT       the window's size (each 1 to 16384)
//   letthemcome               the level time becomes 1 (the sweep follows)
//   exportLevelWeights FILE   the last level's path weights as a PNG
//
// Each takes the words from its name on. They run on the console's task
// while the scenes run.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "trelo/structure/path/grid.h"
#include "vorn/render/image.h"

namespace trelo::scenes {

// The largest window side "resize" accepts.
inline constexpr std::int64_t maxWindowSide = 16384;

void halfSpeed(const std::vector<std::string>& words);
// Without a player (before the first hub), or while the player dies (the
// death panel shows), warns and does nothing.
void completeLevel(const std::vector<std::string>& words);
void menuWin(const std::vector<std::string>& words);
// Without a player (before the first hub), warns and does nothing.
void die(const std::vector<std::string>& words);
// Sizes that are not whole numbers from 1 to 16384 are refused with the
// warning "Failed to resize" and the two parse errors (empty for a word
// that is good).
void resize(const std::vector<std::string>& words);
void letthemcome(const std::vector<std::string>& words);
// Creates the file, then writes the picture of levelWeights: one pixel per
// cell, red where the weight is the largest, else red, green and blue from
// the weight's millions, thousands and units (low 8 bits each), white above
// 255255255. Warns when the file cannot be created, when there are no
// weights (no columns or no rows) or columns of different lengths, and when
// encoding fails.
void exportLevelWeights(const std::vector<std::string>& words);

// The picture exportLevelWeights writes, or none for a grid without rows
// or with columns of different lengths. Every cell that is not the largest
// is listed as "Level Weight W" on listing, when given.
std::optional<vorn::render::Image> levelWeightsImage(const structure::path::Weights& weights,
                                                     std::FILE* listing);

// Registers the commands above in the engine's command table.
void addLevelCommands();

enum class CompleteResult { Completed, NoPlayer, PlayerDying };
// Sets the current player's LevelComplete, unless there is no player or it
// is dying (Dying).
CompleteResult markLevelComplete();
// The current player's health becomes -1, with no event; false when there
// is no player.
bool killPlayer();

}  // namespace trelo::scenes
