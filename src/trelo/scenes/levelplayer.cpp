#include "trelo/scenes/commands.h"

namespace trelo::scenes {

bool markLevelComplete() {
  return false;
}

bool killPlayer() {
  return false;
}

}  // namespace trelo::scenes
