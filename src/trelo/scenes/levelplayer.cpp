#include "trelo/scenes/commands.h"
#include "trelo/scenes/level.h"

namespace trelo::scenes {

bool markLevelComplete() {
  const auto p = player.load();
  if (!p) return false;
  p->LevelComplete = true;
  return true;
}

bool killPlayer() {
  const auto p = player.load();
  if (!p) return false;
  p->SetHealth(-1);
  return true;
}

}  // namespace trelo::scenes
