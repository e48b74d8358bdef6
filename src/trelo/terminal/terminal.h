// Level terminals: the desks beside the hub's trucks whose small screen
// describes the level on offer (its name, then icons of its size, airdrop,
// enemy count and dominant enemy kind). The screen is dark red and still
// while the player is away; when the player steps into the zone in front of
// the desk it turns blue and the line scrolls.
//
//   terminal::InitLevelTerms();                        // once, by "setup"
//   auto t = terminal::NewLevelTerminal(96, 208);       // inside a scene
//   t->SetData(fonts->Get("select"), size, airdrop, enemies, freq, name);
//
// A terminal lives for its scene: its pictures, spaces and bindings go with
// the scene's draw stack, world tree and bus, so a scene tears nothing down
// by hand. The icon lists made by InitLevelTerms live for the process.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/collision/reactions.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"
#include "vorn/render/compound.h"
#include "vorn/render/font.h"
#include "vorn/render/renderable.h"
#include "vorn/render/scrollbox.h"

namespace trelo::terminal {

// The icon sheet: frames of 16 by 16, columns size, airdrop, enemy count,
// enemy kind.
inline constexpr const char* levelIconSheet = "16x16/levelicon.png";

// Sizes of the desk and its screen, and the line's scroll rate (milliseconds
// a pixel, leftwards).
inline constexpr double deskWidth = 128;
inline constexpr double deskHeight = 32;
inline constexpr std::int64_t screenWidth = 87;
inline constexpr std::int64_t screenHeight = 12;
inline constexpr std::int64_t scrollRate = -50;

class LevelTerminal : public vorn::event::Entity, public vorn::collision::Phase {
 public:
  // Registers the terminal (owned by a shared_ptr) and stores its id.
  vorn::event::CID Init() override;

  // Fills the scrolling line: name in f (none without a font), then the
  // four icons; the line wraps with a period of the name's width plus 80.
  void SetData(const std::shared_ptr<vorn::render::Font>& f, std::int64_t size,
               std::int64_t airdrop, std::int64_t enemyCount, const std::vector<double>& enemyFreq,
               const std::string& name);

  // The screen ("inactive" or "active") and the scrolling line.
  std::shared_ptr<vorn::render::Compound> Screen() const;
  std::shared_ptr<vorn::render::ScrollBox> Line() const;

  // The top-left corner.
  vorn::physics::Vector Vector;
  vorn::event::CID CID;
  // The frame, the screen and the line, in this order; set once by
  // NewLevelTerminal.
  std::vector<std::shared_ptr<vorn::render::Renderable>> Rs;
  vorn::collision::SpacePtr TriggerSpace;
};

// Cuts the icon lists from the sheet (which the batch load has cut): logs the
// sheet's column count and its first column's row count, then adds one list
// per column 0 to 3 holding copies of that column's frames. Columns or rows
// the sheet lacks are left out.
void InitLevelTerms();
// The icon lists, by column then row.
std::vector<std::vector<std::shared_ptr<vorn::render::Modifiable>>> levelIconRs();

// A terminal at (x, y), drawn, filed in the world tree and bound. Must run
// inside a scene.
std::shared_ptr<LevelTerminal> NewLevelTerminal(double x, double y);

// New copies of the icons for a value: rows 0, 1, 2 for size below 5, 5 to 9,
// 10 and above (the same thresholds for the enemy count), airdrop below 10,
// 10 to 19, 20 and above; the enemy kind row 0 when the first of the four
// weights is greater than each other one, else row 1. A row the sheet lacks,
// or fewer than four weights, gives row 0; a column the sheet lacks an empty
// renderable.
std::shared_ptr<vorn::render::Renderable> parseSize(std::int64_t size);
std::shared_ptr<vorn::render::Renderable> parseGoodies(std::int64_t airdrop);
std::shared_ptr<vorn::render::Renderable> parseEnemyCt(std::int64_t enemyCount);
std::shared_ptr<vorn::render::Renderable> parseEnemyFreq(const std::vector<double>& enemyFreq);
// Sets r's position and returns it.
std::shared_ptr<vorn::render::Renderable> seticonPos(std::shared_ptr<vorn::render::Renderable> r,
                                                     double x, double y);

// "CollisionStart" / "CollisionStop" of a terminal: the player's label
// (PlayerLabel) lights the screen and scrolls the line, or darkens and stops
// it; any other label changes nothing. Both return 0.
std::int64_t levelTerminalStartCollision(vorn::event::CID id, const std::any& payload);
std::int64_t levelTerminalStopCollision(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::terminal
