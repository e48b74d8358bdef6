// The effect overlay: a level-sized layer of paint over the floor. Liquids
// and fire that chemical particles leave behind ("ParticleStop") or wet
// roombas drop ("PlaceEffect") are painted into 16 by 16 images, one per
// floor cell; painting relabels the cell's collision space after the paint
// (water 26, oil 27, fire 28, trelo 29), so characters standing there get
// wet, oiled, burnt or drenched. On half of the logic frames the paint in
// view fades one alpha step and strong paint (alpha 195 and up) creeps to
// neighbouring pixels; a cell whose paint is gone is labelled floor (8)
// again. Only dirty cells (holding paint) are drawn, found through the
// overlay's quadtree.
//
//   auto ov = overlay::New(level.W, level.H);    // registers, binds its events
//   ov->AssignActive(groundLayer);               // floor cells get spaces and images
//   render::Draw(ov, OverlayStackLevel);
//
// Paint events, the frame pass and drawing run on different tasks: pixels,
// dirty flags and the scratch list of dirty cells are guarded by one lock,
// taken by each paint event, by the frame pass once per cell and by each
// draw; cell labels are atomic, as the world tree is queried meanwhile.
// Random draws come from the process-wide generator, held for the run of
// draws of one paint event or one cell of the pass (after the overlay's
// lock, never before it).
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "trelo/structure/overlay/quadtree.h"
#include "trelo/tile/tile.h"
#include "vorn/alg/random.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"

namespace trelo::structure::overlay {

// An overlay pixel: red, green, blue and alpha bytes, stored as written.
using RGBA = std::array<std::uint8_t, 4>;

// The paint colour of a label; (0, 0, 0, 0) for a label without one.
RGBA colorMapping(vorn::collision::Label l);

// The eight neighbour offsets that paint creeps along, in draw order.
inline constexpr std::array<std::array<std::int64_t, 2>, 8> spreadMods{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// Alpha above which (257 A > 50000) paint creeps.
inline constexpr std::int64_t SpreadAlpha = 195;

// One cell of the overlay; s and r are null for cells that are not floor.
struct cell {
  vorn::collision::SpacePtr s;
  std::shared_ptr<vorn::render::Image> r;
  quadcell* quadLocation = nullptr;
};

// The region a fade pass covers, in level pixels: [MinX, MaxX) by
// [MinY, MaxY).
struct Region {
  std::int64_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

class Overlay : public vorn::render::LayeredPoint, public vorn::event::Entity {
 public:
  // An overlay of w columns by h rows of empty cells. Use New.
  Overlay(std::int64_t w, std::int64_t h);

  // Registers the overlay in the current scene and stores its id in CID.
  vorn::event::CID Init() override;
  std::string Describe() const override { return "Overlay"; }

  // Gives every floor cell of ground ([column][row]; rows counted on the
  // first column) an empty image, a floor-labelled space filed in the world
  // tree and a quadtree leaf, and builds the quadtree. Only the first call
  // counts; passes and paint before it find no floor.
  void AssignActive(const std::vector<std::vector<tile::TilePtr>>& ground);

  // "ParticleStop" and "PlaceEffect": paints the size by size square at
  // pixel (x, y) of the payload std::vector<int64_t>{x, y, size, label}
  // with the label's colour. Other payloads are ignored with a warning.
  // Keeps the binding.
  std::int64_t update(vorn::event::CID id, const std::any& payload);
  // "EnterFrame": on half of the frames (a uniform draw below 0.5), the
  // fade pass over the clip polygon's box or, without one, the view.
  std::int64_t enter(vorn::event::CID id, const std::any& payload);
  // The fade pass over region, whose box is widened to whole cells; the
  // part of enter after its coin toss.
  void fade(Region region);
  // The region enter fades: the clip polygon's box clamped to the level,
  // or the view.
  Region fadeRegion() const;

  // Paints pixel (x, y) of the level with c: relabels the cell after c,
  // marks it dirty and writes the channel-wise maximum of the old colour
  // and c, with c's alpha. Fire lands one time in four, at a random offset
  // inside the cell. Pixels outside the level or off the floor are
  // ignored.
  void updatePixel(std::int64_t x, std::int64_t y, RGBA c);

  // Composites the dirty cells onto buff at their level position plus the
  // offset (truncated).
  void Draw(vorn::render::Image& buff) override;
  void DrawOffset(vorn::render::Image& buff, double xOff, double yOff) override;
  vorn::render::Dims GetDims() const override { return {W, H}; }
  // "Overlay:", a line end and the quadtree's dump.
  std::string String() const override;

  // What tests and tools read: the pixel at level pixel (x, y) ((0, 0, 0, 0)
  // off the floor), the label of cell (cx, cy) (-1 off the floor), whether
  // the cell is dirty, and the cell itself.
  RGBA PixelAt(std::int64_t x, std::int64_t y) const;
  vorn::collision::Label LabelAt(std::int64_t cx, std::int64_t cy) const;
  bool DirtyAt(std::int64_t cx, std::int64_t cy) const;
  const cell& CellAt(std::int64_t cx, std::int64_t cy) const;
  // The dirty cells, in the quadtree's walk order.
  std::vector<Point> DirtyCells() const;
  std::int64_t Columns() const { return static_cast<std::int64_t>(groups.size()); }
  std::int64_t Rows() const { return rows_; }

  vorn::event::CID CID{};
  std::unique_ptr<quadcell> quadRoot;
  // [column][row].
  std::vector<std::vector<cell>> groups;
  std::int64_t groupCount = 0;
  std::int64_t W = 0, H = 0;

 private:
  // updatePixel with mu_ and the process-wide generator held.
  void paint(std::int64_t x, std::int64_t y, RGBA c, vorn::alg::Rand::Run& rnd);
  // One cell's fade and creep, with mu_ and the generator held.
  void fadeCell(std::int64_t cx, std::int64_t cy, vorn::alg::Rand::Held& rnd);
  cell* at(std::int64_t cx, std::int64_t cy);
  const cell* at(std::int64_t cx, std::int64_t cy) const;

  std::int64_t rows_ = 0;
  mutable std::mutex mu_;
  // Set once AssignActive has filled the cells, which never change after:
  // the fade pass reads their leaves without mu_ from then on.
  std::atomic<bool> assigned_{false};
  // The dirty leaves of the latest draw; groupCount entries, kept between
  // draws so drawing does not allocate.
  std::vector<Point> dirtyScratch_;
};

// A registered overlay of w by h cells at (0, 0), layer 0, with enter bound
// to "EnterFrame" and update to "ParticleStop" and "PlaceEffect".
std::shared_ptr<Overlay> New(std::int64_t w, std::int64_t h);

}  // namespace trelo::structure::overlay
