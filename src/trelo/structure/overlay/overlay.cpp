#include "trelo/structure/overlay/overlay.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "trelo/class/labels.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/drawstack.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace trelo::structure::overlay {

namespace {

namespace collision = vorn::collision;
using vorn::collision::Label;

constexpr std::int64_t cellSize = 16;
constexpr std::int64_t rowBytes = cellSize * 4;

// Division rounding toward minus infinity.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The label a paint colour gives its cell.
Label labelOf(RGBA c) {
  const auto [r, g, b, a] = c;
  if (r > g && r > b) return class_::FireLabel;
  if (b > g) return class_::WaterLabel;
  if (g >= 2) return class_::TreloLabel;
  return class_::OilLabel;
}

// a + b, held inside the int64_t range.
std::int64_t addSat(std::int64_t a, std::int64_t b) {
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  if (b > 0 && a > hi - b) return hi;
  if (b < 0 && a < lo - b) return lo;
  return a + b;
}

}  // namespace

RGBA colorMapping(Label l) {
  switch (l) {
    case 0:
      return {255, 255, 255, 255};
    case class_::WaterLabel:
      return {0, 0, 255, 255};
    case class_::OilLabel:
      return {1, 1, 1, 255};
    case class_::FireLabel:
      return {255, 0, 0, 255};
    case class_::TreloLabel:
      return {0, 255, 200, 255};
    default:
      return {0, 0, 0, 0};
  }
}

Overlay::Overlay(std::int64_t w, std::int64_t h)
    : groups(static_cast<std::size_t>(std::max<std::int64_t>(w, 0)),
             std::vector<cell>(static_cast<std::size_t>(std::max<std::int64_t>(h, 0)))),
      W(cellSize * std::max<std::int64_t>(w, 0)),
      H(cellSize * std::max<std::int64_t>(h, 0)),
      rows_(std::max<std::int64_t>(h, 0)) {}

vorn::event::CID Overlay::Init() {
  CID = vorn::event::NextID(shared_from_this());
  return CID;
}

std::shared_ptr<Overlay> New(std::int64_t w, std::int64_t h) {
  auto ov = std::make_shared<Overlay>(w, h);
  ov->Init();
  const std::weak_ptr<Overlay> weak = ov;
  ov->CID.Bind(
      [weak](vorn::event::CID id, const std::any& p) -> std::int64_t {
        auto o = weak.lock();
        return o ? o->enter(id, p) : 0;
      },
      "EnterFrame");
  const auto paint = [weak](vorn::event::CID id, const std::any& p) -> std::int64_t {
    auto o = weak.lock();
    return o ? o->update(id, p) : 0;
  };
  ov->CID.Bind(paint, "ParticleStop");
  ov->CID.Bind(paint, "PlaceEffect");
  return ov;
}

cell* Overlay::at(std::int64_t cx, std::int64_t cy) {
  if (cx < 0 || cy < 0 || cx >= Columns() || cy >= rows_) return nullptr;
  auto& col = groups[static_cast<std::size_t>(cx)];
  if (cy >= static_cast<std::int64_t>(col.size())) return nullptr;
  return &col[static_cast<std::size_t>(cy)];
}

const cell* Overlay::at(std::int64_t cx, std::int64_t cy) const {
  return const_cast<Overlay*>(this)->at(cx, cy);
}

void Overlay::AssignActive(const std::vector<std::vector<tile::TilePtr>>& ground) {
  std::vector<std::unique_ptr<quadcell>> leaves;
  const std::size_t rows = ground.empty() ? 0 : ground[0].size();
  std::lock_guard lock(mu_);
  if (assigned_.load(std::memory_order_relaxed)) return;
  for (std::size_t x = 0; x < ground.size(); ++x) {
    for (std::size_t y = 0; y < rows && y < ground[x].size(); ++y) {
      const auto& t = ground[x][y];
      if (tile::IsNil(t) || !tile::IsFloor(t)) continue;
      cell* c = at(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
      if (c == nullptr) continue;
      c->r = std::make_shared<vorn::render::Image>(cellSize, cellSize);
      c->s = collision::NewLabeledSpace(static_cast<double>(cellSize * x),
                                        static_cast<double>(cellSize * y), cellSize, cellSize,
                                        class_::FloorLabel);
      collision::Add(c->s);
      leaves.push_back(
          std::make_unique<quadcell>(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)));
      c->quadLocation = leaves.back().get();
      ++groupCount;
    }
  }
  quadRoot = BuildQuadTree(std::move(leaves));
  dirtyScratch_.assign(static_cast<std::size_t>(groupCount), Point{});
  assigned_.store(true, std::memory_order_release);
}

std::int64_t Overlay::update(vorn::event::CID, const std::any& payload) {
  const auto* v = std::any_cast<std::vector<std::int64_t>>(&payload);
  if (v == nullptr || v->size() < 4) {
    vorn::dlog::Warn("Overlay paint payload is not four integers, ignored");
    return 0;
  }
  const std::int64_t x = (*v)[0], y = (*v)[1], size = (*v)[2];
  const RGBA c = colorMapping((*v)[3]);
  // Pixels outside the level are ignored one by one, without a draw, so
  // the square is clipped to the level first.
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min(addSat(x, size), W), y1 = std::min(addSat(y, size), H);
  if (x0 >= x1 || y0 >= y1) return 0;
  std::lock_guard lock(mu_);
  vorn::alg::Global().WithHeld([&](vorn::alg::Rand::Held& rnd) {
    for (std::int64_t px = x0; px < x1; ++px) {
      for (std::int64_t py = y0; py < y1; ++py) paint(px, py, c, rnd);
    }
  });
  return 0;
}

void Overlay::updatePixel(std::int64_t x, std::int64_t y, RGBA c) {
  std::lock_guard lock(mu_);
  vorn::alg::Global().WithHeld([&](vorn::alg::Rand::Held& rnd) { paint(x, y, c, rnd); });
}

void Overlay::paint(std::int64_t x, std::int64_t y, RGBA c, vorn::alg::Rand::Held& rnd) {
  // Negative pixels lie outside the level: truncating division would put
  // -15..-1 into cell 0.
  if (x < 0 || y < 0) return;
  cell* ce = at(x / cellSize, y / cellSize);
  if (ce == nullptr || !ce->r) return;
  std::int64_t px = x % cellSize, py = y % cellSize;
  std::uint8_t* pix = ce->r->Pix();
  const std::uint8_t* cur = pix + py * rowBytes + px * 4;
  const RGBA old{cur[0], cur[1], cur[2], cur[3]};
  const Label l = labelOf(c);
  ce->s->SetLabel(l);
  if (l == class_::FireLabel) {
    if (rnd.Uniform() < 0.75) return;
    const std::int64_t o = rnd.Below(8);
    const std::int64_t p = rnd.Below(8);
    px = (px + o) % cellSize;
    py = (py + p) % cellSize;
  }
  if (ce->quadLocation != nullptr) ce->quadLocation->setDirty(true);
  std::uint8_t* dst = pix + py * rowBytes + px * 4;
  dst[0] = std::max(old[0], c[0]);
  dst[1] = std::max(old[1], c[1]);
  dst[2] = std::max(old[2], c[2]);
  dst[3] = c[3];
}

std::int64_t Overlay::enter(vorn::event::CID, const std::any&) {
  if (vorn::alg::Uniform() >= 0.5) return 0;
  fade(fadeRegion());
  return 0;
}

Region Overlay::fadeRegion() const {
  auto [minX, minY, maxX, maxY] = vorn::render::DrawPolygonDim();
  if (minX == maxX) {
    const auto view = vorn::ViewPos.Load();
    return {view.X, view.Y, view.X + vorn::ScreenWidth, view.Y + vorn::ScreenHeight};
  }
  minX = std::max<std::int64_t>(minX, 0);
  minY = std::max<std::int64_t>(minY, 0);
  if (maxX / cellSize > Columns()) maxX = cellSize * Columns();
  if (maxY / cellSize > rows_) maxY = cellSize * rows_;
  return {minX, minY, maxX, maxY};
}

void Overlay::fade(Region r) {
  if (!assigned_.load(std::memory_order_acquire)) return;
  // Every cell the region touches, including a partly covered last column
  // and row: the walk starts at the cell boundary at or below the minimum.
  const std::int64_t cx0 = std::max<std::int64_t>(floorDiv(r.MinX, cellSize), 0);
  const std::int64_t cy0 = std::max<std::int64_t>(floorDiv(r.MinY, cellSize), 0);
  const std::int64_t cx1 = std::min(floorDiv(r.MaxX - 1, cellSize), Columns() - 1);
  const std::int64_t cy1 = std::min(floorDiv(r.MaxY - 1, cellSize), rows_ - 1);
  for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      // A clean cell holds only empty pixels, which the pass leaves alone
      // without a draw: it is skipped without taking the lock. A paint that
      // lands meanwhile is faded from the next pass on.
      const cell* ce = at(cx, cy);
      if (ce == nullptr || ce->quadLocation == nullptr || !ce->quadLocation->isDirty()) continue;
      std::lock_guard lock(mu_);
      vorn::alg::Global().WithHeld([&](vorn::alg::Rand::Held& rnd) { fadeCell(cx, cy, rnd); });
    }
  }
}

void Overlay::fadeCell(std::int64_t cx, std::int64_t cy, vorn::alg::Rand::Held& rnd) {
  cell* ce = at(cx, cy);
  if (ce == nullptr || !ce->r) return;
  const std::int64_t left = cx * cellSize, top = cy * cellSize;
  bool cleanUp = true, mustClean = false;
  std::uint8_t* pix = ce->r->Pix();
  for (std::int64_t px = 0; px < cellSize; ++px) {
    for (std::int64_t py = 0; py < cellSize; ++py) {
      std::uint8_t* p = pix + py * rowBytes + px * 4;
      const std::int64_t R = p[0], G = p[1], B = p[2], A = p[3];
      if (R == 0 && G == 0 && B == 0) continue;
      if (A < 2) {
        p[0] = p[1] = p[2] = p[3] = 0;
        mustClean = true;
        continue;
      }
      std::int64_t a2 = A;
      // The fade is certain (a uniform draw is below 1) for every colour
      // the paint table and its channel-wise maxima make: the draw is
      // taken only where the threshold is below 1.
      const std::int64_t fadeNum = 257 * R + (257 * B) / 2 + 128;
      if (fadeNum >= 511 || rnd.Uniform() < static_cast<double>(fadeNum) / 511.0) {
        a2 = A - 1;
        p[3] = static_cast<std::uint8_t>(a2);
      }
      if (257 * A > 50000 && rnd.Uniform() < static_cast<double>(257 * A) / 65536.0) {
        const auto& [dx, dy] = spreadMods[static_cast<std::size_t>(rnd.Below(8))];
        paint(left + px + dx, top + py + dy,
              RGBA{static_cast<std::uint8_t>(R), static_cast<std::uint8_t>(G),
                   static_cast<std::uint8_t>(B), static_cast<std::uint8_t>(a2)},
              rnd);
      }
      cleanUp = false;
    }
  }
  if (cleanUp && mustClean) {
    ce->s->SetLabel(class_::FloorLabel);
    if (ce->quadLocation != nullptr) ce->quadLocation->setDirty(false);
  }
}

void Overlay::Draw(vorn::render::Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Overlay::DrawOffset(vorn::render::Image& buff, double xOff, double yOff) {
  const std::int64_t ox = vorn::alg::TruncToInt64(xOff), oy = vorn::alg::TruncToInt64(yOff);
  std::lock_guard lock(mu_);
  if (!quadRoot) return;
  const std::int64_t n = quadRoot->GetDirtyLeavesInto(dirtyScratch_);
  for (std::int64_t i = 0; i < n; ++i) {
    const Point q = dirtyScratch_[static_cast<std::size_t>(i)];
    const std::int64_t x = cellSize * q.X, y = cellSize * q.Y;
    if (!vorn::render::InDrawPolygon(x, y, x + cellSize, y + cellSize)) continue;
    const cell* ce = at(q.X, q.Y);
    if (ce == nullptr || !ce->r) continue;
    vorn::render::ShinyDraw(buff, *ce->r, x + ox, y + oy);
  }
}

std::string Overlay::String() const {
  std::lock_guard lock(mu_);
  return "Overlay:\n" + (quadRoot ? quadRoot->String() : std::string());
}

RGBA Overlay::PixelAt(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0) return {0, 0, 0, 0};
  std::lock_guard lock(mu_);
  const cell* ce = at(x / cellSize, y / cellSize);
  if (ce == nullptr || !ce->r) return {0, 0, 0, 0};
  const std::uint8_t* p = ce->r->Pix() + (y % cellSize) * rowBytes + (x % cellSize) * 4;
  return {p[0], p[1], p[2], p[3]};
}

Label Overlay::LabelAt(std::int64_t cx, std::int64_t cy) const {
  const cell* ce = at(cx, cy);
  return ce != nullptr && ce->s ? ce->s->GetLabel() : -1;
}

bool Overlay::DirtyAt(std::int64_t cx, std::int64_t cy) const {
  std::lock_guard lock(mu_);
  const cell* ce = at(cx, cy);
  return ce != nullptr && ce->quadLocation != nullptr && ce->quadLocation->isDirty();
}

const cell& Overlay::CellAt(std::int64_t cx, std::int64_t cy) const {
  static const cell none;
  const cell* ce = at(cx, cy);
  return ce != nullptr ? *ce : none;
}

std::vector<Point> Overlay::DirtyCells() const {
  std::lock_guard lock(mu_);
  if (!quadRoot) return {};
  std::vector<Point> out(static_cast<std::size_t>(groupCount));
  out.resize(static_cast<std::size_t>(quadRoot->GetDirtyLeavesInto(out)));
  return out;
}

}  // namespace trelo::structure::overlay
