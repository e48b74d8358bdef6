// The radar: the heads-up display's minimap. It plots moving points as
// single pixels around a centre point at one tenth of world scale, with a
// yellow middle pixel, inside a yellow frame.
//
//   auto points = std::make_shared<effects::RadarPoints>();
//   auto radar = effects::NewRadar(100, 100, points, effects::RadarPoint::Of(player.Vec()));
//   radar->SetPos(516, 20);
//   points->Set(effects::RadarPoint::Of(enemyPos), enemyColor);   // from any task
//
// A point refers to its owner's position cells, so it follows its owner
// with no further calls; the same pair of cells names it when it is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "vorn/physics/vector.h"
#include "vorn/render/compound.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"

namespace trelo::effects {

// The x and y cells of something that moves (the storage of its position
// vector, offsets not included). Two points are equal when they refer to the
// same cells.
struct RadarPoint {
  vorn::physics::Cell X;
  vorn::physics::Cell Y;

  // The point over v's cells.
  static RadarPoint Of(const vorn::physics::Vector& v) { return {v.Xp(), v.Yp()}; }
  bool operator==(const RadarPoint& o) const { return X == o.X && Y == o.Y; }
};

struct RadarPointHash {
  std::size_t operator()(const RadarPoint& p) const;
};

// What a radar plots: points with their colours. The enemies change it while
// the draw task plots it, so every operation takes the map's lock.
class RadarPoints {
 public:
  // Adds p with colour c, or recolours it; a point missing a cell is ignored.
  void Set(const RadarPoint& p, vorn::render::Color c);
  void Delete(const RadarPoint& p);
  std::size_t Len() const;
  // Calls fn for each point in map order with the lock held; fn must not
  // wait for other tasks or touch this map.
  void Range(const std::function<void(const RadarPoint&, vorn::render::Color)>& fn) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<RadarPoint, vorn::render::Color, RadarPointHash> points_;
};

// The colour of the radar's middle pixel.
inline constexpr vorn::render::Color centerColor = vorn::render::Color::RGBA(255, 255, 0, 255);

class Radar : public vorn::render::LayeredPoint {
 public:
  Radar(std::int64_t w, std::int64_t h, std::shared_ptr<RadarPoints> points, RadarPoint center);

  // Places the radar and its frame at (x, y); the radar's offsets stay.
  void SetPos(double x, double y) override;
  // The radar's picture between draws: fully transparent. Each draw plots
  // into a picture of its own, so readers never see pixels being written.
  vorn::render::ImagePtr GetRGBA() const { return r_; }
  vorn::render::Dims GetDims() const override { return {width_, height_}; }
  // DrawOffset(buff, 0, 0).
  void Draw(vorn::render::Image& buff) override;
  // Plots every point at ((point - centre) / 10, truncated) from the middle
  // pixel, skipping those outside the picture (a later point in map order
  // wins a shared pixel), sets the middle pixel to centerColor, draws the
  // picture at the radar's position plus the offset and the frame around it.
  void DrawOffset(vorn::render::Image& buff, double xOff, double yOff) override;

 private:
  std::shared_ptr<RadarPoints> points_;
  RadarPoint center_;
  std::int64_t width_;
  std::int64_t height_;
  const vorn::render::ImagePtr r_;
  std::shared_ptr<vorn::render::Composite> outline_;
};

// A radar of w by h pixels at (0, 0), layer 0, plotting points around center
// (whose cells must be set),
// framed by the outline of the rectangle (0, 0), (0, h), (w, h), (w, 0) in
// centerColor.
std::shared_ptr<Radar> NewRadar(std::int64_t w, std::int64_t h, std::shared_ptr<RadarPoints> points,
                                RadarPoint center);

}  // namespace trelo::effects
