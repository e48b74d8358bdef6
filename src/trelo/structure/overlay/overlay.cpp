#include "trelo/structure/overlay/overlay.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A pixel as its four bytes lie in memory, loaded and stored whole; the
// masks pick its colour and its alpha.
static_assert(std::endian::native == std::endian::little);
using packed = std::uint32_t;
constexpr packed colourBytes = 0x00FFFFFF;
constexpr packed alphaByte = 0xFF000000;

packed load(const std::uint8_t* p) {
  packed v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(std::uint8_t* p, packed v) {
  std::memcpy(p, &v, sizeof v);
}
packed pack(RGBA c) {
  return load(c.data());
}

Label labelOf(packed c) {
  return labelOf(RGBA{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                      static_cast<std::uint8_t>(c >> 16), 0});
}

// The channel-wise maximum of the colours of old and c, with c's alpha.
packed maxBlend(packed old, packed c) {
#if defined(__SSE2__)
  const __m128i m = _mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(old)),
                                 _mm_cvtsi32_si128(static_cast<int>(c)));
  return (static_cast<packed>(_mm_cvtsi128_si32(m)) & colourBytes) | (c & alphaByte);
#else
  packed out = c & alphaByte;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= std::max((old >> shift) & 0xFF, (c >> shift) & 0xFF) << shift;
  }
  return out;
#endif
}

// Where paint creeping from a pixel lands, for each pixel of a cell in the
// order the fade pass visits them (i = 16 x + y) and each entry e of
// spreadMods, at hops[8 i + e]: the target's cell, by its offset (dx, dy)
// from this one as 3 (dy + 1) + dx + 1, and its pixel in that cell, as
// 16 y + x.
struct hop {
  std::uint8_t cell, pixel;
};
constexpr auto hops = [] {
  std::array<hop, cellSize * cellSize * spreadMods.size()> out{};
  for (std::int64_t x = 0; x < cellSize; ++x) {
    for (std::int64_t y = 0; y < cellSize; ++y) {
      for (std::size_t e = 0; e < spreadMods.size(); ++e) {
        const std::int64_t tx = x + spreadMods[e][0], ty = y + spreadMods[e][1];
        const std::int64_t cdx = tx < 0 ? -1 : tx >= cellSize ? 1 : 0;
        const std::int64_t cdy = ty < 0 ? -1 : ty >= cellSize ? 1 : 0;
        const std::int64_t px = tx - cdx * cellSize, py = ty - cdy * cellSize;
        out[static_cast<std::size_t>(x * cellSize + y) * spreadMods.size() + e] = {
            static_cast<std::uint8_t>(3 * (cdy + 1) + cdx + 1),
            static_cast<std::uint8_t>(py * cellSize + px)};
      }
    }
  }
  return out;
}();

// What painting a cell needs, read out of it once: its pixels (null for a
// cell that is not floor) and its space, and its leaf while that may be
// clean (paint marks it dirty and clears this field, as nothing cleans it
// while the overlay's lock is held).
struct paintTarget {
  std::uint8_t* pix = nullptr;
  collision::Space* s = nullptr;
  quadcell* leaf = nullptr;
  // Whether the fade pass wrote a pixel here (its leaf, when clean, is
  // marked dirty after the cell).
  bool painted = false;
};

paintTarget targetOf(const cell* ce) {
  if (ce == nullptr || !ce->r) return {};
  return {ce->r->Pix(), ce->s.get(), ce->quadLocation};
}

// Marks cell t dirty, once.
void markDirty(paintTarget& t) {
  if (t.leaf != nullptr) {
    t.leaf->setDirty(true);
    t.leaf = nullptr;
  }
}

// Paints the pixel at q of cell t with colour c, whose label l is not fire:
// paintInto's steps for every label but fire, but for marking the cell.
[[gnu::always_inline]] inline void paintAt(paintTarget& t, std::uint8_t* q, packed c, Label l) {
  const packed old = load(q);
  t.s->SetLabel(l);
  store(q, maxBlend(old, c));
}

// Paints pixel (px, py) of cell t with colour c, whose label is l: the
// steps of updatePixel after finding the cell, but for marking it dirty,
// which the caller does when a pixel was written (the answer).
[[gnu::always_inline]] inline bool paintInto(paintTarget& t, std::int64_t px, std::int64_t py,
                                             packed c, Label l, vorn::alg::Rand::Run& rnd) {
  std::uint8_t* q = t.pix + py * rowBytes + px * 4;
  if (l != class_::FireLabel) [[likely]] {
    paintAt(t, q, c, l);
    return true;
  }
  const packed old = load(q);
  t.s->SetLabel(l);
  if (rnd.Uniform() < 0.75) return false;
  const std::int64_t o = rnd.Below(8);
  const std::int64_t p = rnd.Below(8);
  px = (px + o) % cellSize;
  py = (py + p) % cellSize;
  store(t.pix + py * rowBytes + px * 4, maxBlend(old, c));
  return true;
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
  vorn::alg::Global().WithHeld([&](vorn::alg::Rand::Held& held) {
    vorn::alg::Rand::Run rnd(held);
    for (std::int64_t px = x0; px < x1; ++px) {
      for (std::int64_t py = y0; py < y1; ++py) paint(px, py, c, rnd);
    }
  });
  return 0;
}

void Overlay::updatePixel(std::int64_t x, std::int64_t y, RGBA c) {
  std::lock_guard lock(mu_);
  vorn::alg::Global().WithHeld([&](vorn::alg::Rand::Held& held) {
    vorn::alg::Rand::Run rnd(held);
    paint(x, y, c, rnd);
  });
}

void Overlay::paint(std::int64_t x, std::int64_t y, RGBA c, vorn::alg::Rand::Run& rnd) {
  // Negative pixels lie outside the level: truncating division would put
  // -15..-1 into cell 0.
  if (x < 0 || y < 0) return;
  paintTarget t = targetOf(at(x / cellSize, y / cellSize));
  if (t.pix == nullptr) return;
  if (paintInto(t, x % cellSize, y % cellSize, pack(c), labelOf(c), rnd)) markDirty(t);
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

void Overlay::fadeCell(std::int64_t cx, std::int64_t cy, vorn::alg::Rand::Held& held) {
  const cell* ce = at(cx, cy);
  const paintTarget self = targetOf(ce);
  if (self.pix == nullptr) return;
  vorn::alg::Rand::Run rnd(held);
  // Where a creeping pixel lands: this cell and its eight neighbours, as
  // numbered in hops; a target without pixels (outside the level, not
  // floor) loses the paint. The leaves of targets that were clean are
  // marked dirty once the cell is done, for every target painted: nothing
  // reads them meanwhile, as the overlay's lock is held, and the pixel loop
  // calls nothing but the generator's refill.
  paintTarget around[9];
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      paintTarget& t = around[3 * (dy + 1) + dx + 1];
      t = targetOf(at(cx + dx, cy + dy));
      if (t.leaf != nullptr && t.leaf->isDirty()) t.leaf = nullptr;
    }
  }
  // The colour last spread (low half) and its label (high half), the label
  // worked out again only when the colour changes (most cells hold one
  // paint).
  const auto labelCache = [](packed colour) {
    return std::uint64_t{colour} | static_cast<std::uint64_t>(labelOf(colour)) << 32;
  };
  std::uint64_t labelled = labelCache(0);
  bool cleanUp = true, mustClean = false;
  const hop* from = hops.data();
  for (std::int64_t px = 0; px < cellSize; ++px) {
    for (std::int64_t py = 0; py < cellSize; ++py, from += spreadMods.size()) {
      std::uint8_t* p = self.pix + py * rowBytes + px * 4;
      packed v = load(p);
      if ((v & colourBytes) == 0) continue;
      const std::uint32_t A = v >> 24;
      if (A < 2) {
        store(p, 0);
        mustClean = true;
        continue;
      }
      cleanUp = false;
      // The fade is certain (a uniform draw is below 1) for every colour
      // the paint table and its channel-wise maxima make: the draw is
      // taken only where the threshold (257 R + 257 B / 2 + 128) / 511 is
      // below 1, which needs R below 2 and B below 4.
      bool fades = (v & 0x00FC00FE) != 0;
      if (!fades) {
        const std::uint32_t R = v & 0xFF, B = (v >> 16) & 0xFF;
        const std::uint32_t fadeNum = 257 * R + (257 * B) / 2 + 128;
        fades = fadeNum >= 511 || rnd.Uniform() < static_cast<double>(fadeNum) / 511.0;
      }
      if (fades) {
        v -= packed{1} << 24;
        store(p, v);
      }
      // Creeps when a draw is below 257 A / 65536. Paint is too weak to
      // creep for most of its life; told so, the compiler keeps that way
      // through the loop short without moving the creeping out of line.
      if (__builtin_expect_with_probability(A < SpreadAlpha, 1, 0.6)) continue;
      if (!rnd.UniformBelow(257 * A, 16)) continue;
      const hop h = from[rnd.Below(8)];
      paintTarget& t = around[h.cell];
      if (t.pix == nullptr) continue;
      if ((v & colourBytes) != static_cast<packed>(labelled)) {
        labelled = labelCache(v & colourBytes);
      }
      const auto label = static_cast<Label>(labelled >> 32);
      // Pixels lie row by row, so a pixel's bytes start at 4 times its
      // number; fire, which lands elsewhere in the cell, takes the long way.
      if (label != class_::FireLabel) [[likely]] {
        paintAt(t, t.pix + 4 * h.pixel, v, label);
      } else if (!paintInto(t, h.pixel % cellSize, h.pixel / cellSize, v, label, rnd)) {
        continue;
      }
      t.painted = true;
    }
  }
  for (const paintTarget& t : around) {
    if (t.painted && t.leaf != nullptr) t.leaf->setDirty(true);
  }
  if (cleanUp && mustClean) {
    self.s->SetLabel(class_::FloorLabel);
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
