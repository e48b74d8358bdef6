/*
 * Builds the pieces a level scene uses while choosing and starting a level: a truck entity, a
 * handler that records a pending level choice, and the reading of a scene's level input. The
 * handler from SetLevelSelect writes the shared choice globals under levelChoiceMu. readLevelInput
 * later combines that choice with the scene input into a LevelInput.
 */
#include <algorithm>
#include <mutex>
#include <utility>

#include "trelo/class/labels.h"
#include "trelo/scenes/levelscenes.h"
#include "trelo/scenes/scenes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/loader.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace collision = vorn::collision;

// The truck is a 64x32 solid at truckX whose whole box is a floor space, plus a separate wall
// space covering only its lower 16 pixels.
std::shared_ptr<vorn::entities::Solid> NewTruck(double y) {
  auto t = std::make_shared<vorn::entities::Solid>();
  const event::CID id = t->Init();
  auto picture = vorn::render::LoadSprite("64x32/truck.png");
  // Assigns the NewSolid result over the object already made, passing the id from Init so that the
  // entity and its spaces share that id.
  static_cast<vorn::entities::Solid&>(*t) =
      vorn::entities::NewSolid(truckX, y, 64, 32, picture, id);
  t->SetSpace(collision::NewFullSpace(truckX, y, 64, 32, class_::FloorLabel, id));
  collision::Add(collision::NewFullSpace(truckX, y + 16, 64, 16, class_::WallLabel, id));
  if (picture) {
    picture->SetPos(truckX, y);
    // The draw layer follows the truck's height: y = 100 gives TruncToInt64(116) + 32 = 148.
    ui::Draw(picture, vorn::alg::TruncToInt64(y + 16) + 32);
  }
  return t;
}

event::Bindable SetLevelSelect(std::int64_t size, std::int64_t bonusCode, std::int64_t type,
                               std::int64_t enemyCount, std::vector<double> kindWeights) {
  return [=](event::CID, const std::any&) {
    std::lock_guard lock(levelChoiceMu);
    // Only one choice can be pending: while nextSize is nonzero, later presses change nothing.
    if (nextSize.load() != 0) return event::ResultKeep;
    bonus = bonusCode;
    levelType = type;
    nextEnemyCount = enemyCount;
    enemyFreq = kindWeights;
    // nextSize is stored last, so a nonzero size only shows once the other fields of the choice
    // are set.
    nextSize.store(size);
    return event::ResultKeep;
  };
}

LevelInput readLevelInput(const std::any& input, std::int64_t chosenType,
                          const std::vector<double>& chosenFreq) {
  LevelInput in;
  in.LevelType = chosenType;
  const auto* list = std::any_cast<std::vector<std::int64_t>>(&input);
  // The scene input wins only when it is a list of at least four integers with a size of 1 or
  // more: {3, 60, 2, 5} gives Size 3, LevelTime 60, LevelType 2, EnemyCount 5. Any further entries
  // are ignored.
  if (list != nullptr && list->size() >= 4 && (*list)[0] >= 1) {
    in.Size = (*list)[0];
    in.LevelTime = (*list)[1];
    in.LevelType = (*list)[2];
    in.EnemyCount = (*list)[3];
  }
  // An empty weight list becomes four equal weights.
  in.EnemyFreq = chosenFreq.empty() ? std::vector<double>{1, 1, 1, 1} : chosenFreq;
  return in;
}

}  // namespace trelo::scenes
