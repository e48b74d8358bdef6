// Supply stations: 8 by 16 fixtures that fleeing enemies run to and heal at.
//
//   auto station = effects::NewSupply(48, 64);   // the top-left pixel of its tile
//
// A station has a 16 by 16 heal zone (label SupplyLabel, no entity) right
// below its body and a solid body that shots hit. Five points of "onHit"
// damage empty it: it shows "empty", and the heal zone and the body leave
// the world tree. Each station adds its tile below the top one to the
// level's supply nodes.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/collision/space.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/render/compound.h"
#include "vorn/vornerr/error.h"

namespace trelo::effects {

// The sprite sheet of the stations: first column "full", second "empty".
inline constexpr const char* SupplySheet = "8x16/wall_trelo.png";

class TreloSupply : public vorn::entities::Solid {
 public:
  std::string Describe() const override;

  // Takes amount damage; at 0 or below the station is empty.
  void Hit(std::int64_t amount);
  std::int64_t HitsLeft() const { return hitsLeft_.load(); }
  const vorn::collision::SpacePtr& HealSpace() const { return healSpace_; }
  const std::shared_ptr<vorn::render::Compound>& Picture() const { return picture_; }

 private:
  friend vorn::Result<std::shared_ptr<TreloSupply>> NewSupply(double x, double y);

  vorn::collision::SpacePtr healSpace_;
  std::shared_ptr<vorn::render::Compound> picture_;
  std::atomic<std::int64_t> hitsLeft_{5};
};

// A registered, drawn station on the tile whose top-left pixel is (x, y).
// Fails, building nothing, when the sheet is not loaded or lacks a frame in
// either of its first two columns.
vorn::Result<std::shared_ptr<TreloSupply>> NewSupply(double x, double y);

// "onHit" handler (payload OnHitPayload {kind, amount}); skips ids that no
// longer name a station and other payloads. Returns ResultKeep.
std::int64_t onHitSupply(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::effects
