/*
 * Answers questions about the running player and acts on it for the level: whether it is dying or
 * has won, and two console actions, where completion is refused to a dying player.
 */
#include "trelo/scenes/commands.h"
#include "trelo/scenes/level.h"

namespace trelo::scenes {

bool Dying(const characters::player::Player& p) {
  return p.dyingStarted.load() || p.Health() < 0;
}

bool WonLevel(const characters::player::Player& p) {
  return p.LevelComplete.load() && !Dying(p);
}

CompleteResult markLevelComplete() {
  const auto p = player.load();
  if (!p) return CompleteResult::NoPlayer;
  if (Dying(*p)) return CompleteResult::PlayerDying;
  p->LevelComplete = true;
  return CompleteResult::Completed;
}

bool killPlayer() {
  const auto p = player.load();
  if (!p) return false;
  p->SetHealth(-1);
  return true;
}

}  // namespace trelo::scenes
