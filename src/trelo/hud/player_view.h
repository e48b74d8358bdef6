// The game's player as the heads-up display reads it: an adapter from the
// player record to hud::Player, so that the display never depends on the
// characters and the player never on the display.
//
//   auto radar = hud::InitUI(player);   // player: characters::player::PlayerPtr
//
// The adapter holds the player (shared): the display's handlers and bars may
// read it after the scene's own handlers ended. The ammunition bars watch
// the player's own counters (Ammos and the current grenade's charges), so a
// shot or a thrown grenade shows without an event.
#pragma once

#include <memory>

#include "trelo/characters/player/player.h"
#include "trelo/hud/hud.h"

namespace trelo::hud {

// The player seen through hud::Player; null for a null player.
std::shared_ptr<Player> PlayerView(characters::player::PlayerPtr p);

// InitUI for the game's player: InitUI(PlayerView(p)).
UIRadar InitUI(const characters::player::PlayerPtr& p);

}  // namespace trelo::hud
