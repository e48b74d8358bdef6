/*
 * Colour and gradient particles and their generators. A generator draws each particle's random
 * start and end colours and polls its size under its mutex, and the particle blends between those
 * colours by how much of its life is left when drawn. Drawing walks the particle's shape as
 * horizontal runs of pixels. The generator builds these runs per size and keeps them for sizes up
 * to kMaxKeptSize, where draws can read them through atomic pointers without the lock. Changing
 * the shape or the progress function retires the kept runs and bumps an epoch, so builds already
 * under way are not kept.
 */
#include "vorn/render/particle/color.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "task/block_cache.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/render/particle/source.h"

namespace vorn::render::particle {

namespace {

// The channel base moved by u (uniform in [0, 1)) scaled to [-spread, spread).
std::uint32_t channelSpread(std::uint32_t base, std::uint32_t spread, double u) {
  const double s = spread;
  // f lies in [-spread, spread): for spread 10 and u 0.25, f = 0.25 * 20 - 10 = -5, which rounds
  // to -5 and moves base 100 to 95.
  const double f = u * 2 * s - s;
  // Half away from zero as ceil(f - 0.5) below 0 and floor(f + 0.5) above:
  // both are the truncation toward zero, exact since |f| < 2^33, and the
  // integer sum equals the sum in doubles.
  const auto rounded = static_cast<std::int64_t>(f < 0 ? f - 0.5 : f + 0.5);
  // The sum is clamped to [0, 65535] rather than wrapping: base 5, spread 10 and u 0.1 give f = -8
  // and a sum of -3, which becomes 0.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(rounded + base, 0, 65535));
}

// RandColor with its four draws taken from u.
render::Color colorFrom(render::Color c, render::Color spread, const double* u) {
  // The draws go to R, G, B and A in that order, so u[0] always sets red.
  return {channelSpread(c.R, spread.R, u[0]), channelSpread(c.G, spread.G, u[1]),
          channelSpread(c.B, spread.B, u[2]), channelSpread(c.A, spread.A, u[3])};
}

// start - p*start + p*end per channel, truncated toward zero.
render::Color blend(render::Color start, render::Color end, double p) {
  const auto ch = [p](std::uint32_t s, std::uint32_t e) {
    // For start 200, end 100 and p 0.25 this gives 200 - 50 + 25 = 175; p 0 gives the start and p
    // 1 gives the end.
    const double v = s - p * s + p * e;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(alg::TruncToInt64(v), 0, 65535));
  };
  return {ch(start.R, end.R), ch(start.G, end.G), ch(start.B, end.B), ch(start.A, end.A)};
}

// Scans the size by size square row by row and records each unbroken horizontal stretch of
// in-shape pixels as a run; First[i] is the index in Progress of run i's first pixel. A full 3 by
// 3 square gives the runs (0, 0, 3), (0, 1, 3) and (0, 2, 3), with First 0, 3 and 6. Progress is
// filled only when a progress function is given.
std::shared_ptr<const ShapeRuns> buildRuns(const shape::Shape& shp, const progressFunction* pf,
                                           std::int64_t size) {
  auto r = std::make_shared<ShapeRuns>();
  const std::int64_t sizes[] = {size};
  for (std::int64_t y = 0; y < size; ++y) {
    for (std::int64_t x = 0; x < size; ++x) {
      if (!shp.In(x, y, shape::Sizes(sizes))) continue;
      // A pixel starts a new run when it is on a new row or when a gap separates it from the end
      // of the last run.
      if (r->Runs.empty() || r->Runs.back().Y != y || r->Runs.back().X + r->Runs.back().N != x) {
        r->Runs.push_back({x, y, 0});
        r->First.push_back(r->Progress.size());
      }
      ++r->Runs.back().N;
      if (pf) r->Progress.push_back((*pf)(x, y, size, size));
    }
  }
  // Progress values are numbered by bit pattern in order of first appearance, so LevelOf maps each
  // pixel to its entry in Levels and equal bits share one level.
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  for (const double p : r->Progress) {
    const auto [at, added] =
        seen.try_emplace(std::bit_cast<std::uint64_t>(p), static_cast<std::uint32_t>(seen.size()));
    if (added) {
      // The first distinct value past kMaxLevels stops the numbering, and the clear below leaves
      // Levels empty, so draws then colour every pixel from Progress.
      if (seen.size() > ShapeRuns::kMaxLevels) break;
      r->Levels.push_back(p);
    }
    r->LevelOf.push_back(at->second);
  }
  if (seen.size() > ShapeRuns::kMaxLevels) {
    r->Levels.clear();
    r->LevelOf.clear();
  }
  return r;
}

// Whether the size by size square at (x, y) lies wholly inside buff, so that
// its runs need no clipping.
bool inside(const Image& buff, std::int64_t x, std::int64_t y, std::int64_t size) {
  const Rect& b = buff.Bounds();
  // MaxX - size bounds the left edge: for bounds 0 to 16 and size 4, x may go up to 12.
  return x >= b.MinX && y >= b.MinY && x <= b.MaxX - size && y <= b.MaxY - size;
}

}  // namespace

render::Color RandColor(render::Color c, render::Color spread) {
  double u[4];
  alg::Uniforms(u);
  return colorFrom(c, spread, u);
}

// By default every particle has size 1 and the square shape.
ColorGenerator::ColorGenerator()
    : size_(std::make_shared<dorva::intrange::Constant>(1)), shape_(&shape::Square) {}

std::shared_ptr<Source> ColorGenerator::Generate(std::int64_t level) {
  return NewSource(shared_from_this(), level);
}

std::shared_ptr<Particle> ColorGenerator::GenerateParticle(BaseParticle&& b) {
  // Both colours' draws in one hold of the process-wide generator.
  double u[8];
  // Under one hold, u[0..3] set the start colour, u[4..7] set the end colour and the size is
  // polled, so no setter can change the settings halfway through.
  std::unique_lock lock(mu_);
  alg::Uniforms(u);
  const render::Color start = colorFrom(startColor_, startColorRand_, u);
  const render::Color end = colorFrom(endColor_, endColorRand_, u + 4);
  const std::int64_t size = size_->Poll();
  // The particle itself is built after the lock is released.
  lock.unlock();
  return task::MakeCached<ColorParticle>(std::move(b), start, end, size);
}

void ColorGenerator::SetEndColor(render::Color c, render::Color spread) {
  std::lock_guard lock(mu_);
  endColor_ = c;
  endColorRand_ = spread;
}

void ColorGenerator::SetStartColor(render::Color c, render::Color spread) {
  std::lock_guard lock(mu_);
  startColor_ = c;
  startColorRand_ = spread;
}

void ColorGenerator::SetSize(IntRange size) {
  std::lock_guard lock(mu_);
  size_ = std::move(size);
}

void ColorGenerator::SetShape(const shape::Shape& s) {
  std::lock_guard lock(mu_);
  shape_ = &s;
  // The kept runs were built for the old shape, so they are retired.
  dropRunsLocked();
}

const shape::Shape& ColorGenerator::GetShape() const {
  std::lock_guard lock(mu_);
  return *shape_;
}

std::shared_ptr<const ShapeRuns> ColorGenerator::RunsFor(std::int64_t size) const {
  // Only sizes 0 through kMaxKeptSize are kept; at is used as an index only when keep holds.
  const bool keep = size >= 0 && size <= kMaxKeptSize;
  const auto at = static_cast<std::size_t>(size);
  std::unique_lock lock(mu_);
  // Fast path: runs already kept for this size are returned without building.
  if (keep && kept_ && kept_->runs[at]) return kept_->runs[at];
  const shape::Shape* shp = shape_;
  const auto pf = runsProgressLocked();
  // After the unlocked build, this epoch tells whether SetShape or SetProgress retired the runs in
  // the meantime.
  const std::uint64_t epoch = runsEpoch_;
  lock.unlock();
  // Shapes and progress functions are caller code: never run under the lock.
  auto r = buildRuns(*shp, pf.get(), size);
  lock.lock();
  // A build for a size outside the kept range, or from settings that were replaced during the
  // build, is handed back without being stored.
  if (!keep || epoch != runsEpoch_) return r;
  if (!kept_) {
    // The table is made once and published with release, which pairs with the acquire in KeptRuns.
    kept_ = std::make_unique<keptRuns>();
    keptFast_.store(kept_.get(), std::memory_order_release);
  }
  auto& slot = kept_->runs[at];
  // When two builds race for one size, the first one stored wins and both callers get it.
  if (!slot) {
    slot = std::move(r);
    kept_->fast[at].store(slot.get(), std::memory_order_release);
  }
  return slot;
}

// Lock-free lookup for draws: it gives null for sizes outside the kept range, before any runs are
// kept, and for a size that is not yet built or has been retired.
const ShapeRuns* ColorGenerator::KeptRuns(std::int64_t size) const {
  if (size < 0 || size > kMaxKeptSize) return nullptr;
  const keptRuns* k = keptFast_.load(std::memory_order_acquire);
  if (k == nullptr) return nullptr;
  return k->fast[static_cast<std::size_t>(size)].load(std::memory_order_acquire);
}

void ColorGenerator::dropRunsLocked() {
  if (kept_) {
    for (std::size_t i = 0; i < kept_->runs.size(); ++i) {
      auto& slot = kept_->runs[i];
      if (!slot) continue;
      kept_->fast[i].store(nullptr, std::memory_order_relaxed);
      // Retired runs are moved into retired_ rather than freed, so a raw pointer that a draw took
      // from KeptRuns before the drop still points at live runs.
      retired_.push_back(std::move(slot));
      slot = nullptr;
    }
  }
  // Bumping the epoch makes builds that started before the drop skip the store.
  ++runsEpoch_;
}

ColorParticle::ColorParticle(BaseParticle&& b, render::Color start, render::Color end,
                             std::int64_t size)
    : BaseParticle(std::move(b)), startColor_(start), endColor_(end), size_(size) {}

physics::Vector ColorParticle::GetPos() const {
  const auto [x, y] = GetCorner();
  return physics::NewVector(x, y);
}

std::pair<double, double> ColorParticle::GetCorner() const {
  // The half is taken as a double: size 5 at x 30 gives a corner of 27.5.
  const double half = static_cast<double>(size_) / 2;
  return {GetX() - half, GetY() - half};
}

std::pair<std::int64_t, std::int64_t> ColorParticle::corner(double xOff, double yOff) const {
  // The drawn pixel corner uses the integer half, truncated toward zero: size 5 at x 30 with no
  // offset gives 30 - 2 = 28.
  const std::int64_t half = size_ / 2;
  return {alg::TruncToInt64(xOff + GetX() - static_cast<double>(half)),
          alg::TruncToInt64(yOff + GetY() - static_cast<double>(half))};
}

void ColorParticle::DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) {
  const auto* cg = AsKind<ColorGenerator>(gen);
  if (cg == nullptr || size_ <= 0) return;
  // p runs from 0 at full life to 1 at none: a life of 75 out of 100 gives 0.25, and a negative
  // life counts as 0.
  const double p = 1 - std::max(Life.load() / TotalLife(), 0.0);
  const auto px = blend(startColor_, endColor_, p).Store();
  std::shared_ptr<const ShapeRuns> made;
  // Kept runs are read without the lock; otherwise made owns the runs that RunsFor built for as
  // long as this draw uses them.
  const ShapeRuns* runs = cg->KeptRuns(size_);
  if (runs == nullptr) runs = (made = cg->RunsFor(size_)).get();
  const auto [x, y] = corner(xOff, yOff);
  // When the square is wholly inside the image, the runs are filled straight into the pixel memory
  // at the corner; otherwise each run goes through ShinyFillRun with the corner passed in.
  if (inside(buff, x, y, size_)) {
    OverFillRuns(buff.Pix() + buff.PixOffset(x, y), buff.Stride(), runs->Runs, px);
    return;
  }
  for (const PixelRun& r : runs->Runs) ShinyFillRun(buff, x, y, r.X, r.Y, px, r.N);
}

// The default progress function is HorizontalProgress.
GradientGenerator::GradientGenerator()
    : progress_(std::make_shared<const progressFunction>(HorizontalProgress)) {}

std::shared_ptr<Particle> GradientGenerator::GenerateParticle(BaseParticle&& b) {
  // Each pair of colours' draws in one hold of the process-wide generator.
  double u[8];
  double u2[8];
  // Under one hold, this order applies: the first pair's eight draws, the size poll, then the
  // second pair's eight draws. The order fixes which random values go to which setting.
  std::unique_lock lock(mu_);
  alg::Uniforms(u);
  const std::int64_t size = size_->Poll();
  alg::Uniforms(u2);
  const render::Color start = colorFrom(startColor_, startColorRand_, u);
  const render::Color end = colorFrom(endColor_, endColorRand_, u + 4);
  const render::Color start2 = colorFrom(startColor2_, startColor2Rand_, u2);
  const render::Color end2 = colorFrom(endColor2_, endColor2Rand_, u2 + 4);
  lock.unlock();
  return task::MakeCached<GradientParticle>(std::move(b), start, end, size, start2, end2);
}

void GradientGenerator::SetEndColor2(render::Color c, render::Color spread) {
  std::lock_guard lock(mu_);
  endColor2_ = c;
  endColor2Rand_ = spread;
}

void GradientGenerator::SetStartColor2(render::Color c, render::Color spread) {
  std::lock_guard lock(mu_);
  startColor2_ = c;
  startColor2Rand_ = spread;
}

void GradientGenerator::SetProgress(progressFunction pf) {
  std::lock_guard lock(mu_);
  progress_ = std::make_shared<const progressFunction>(std::move(pf));
  // The kept runs are retired and the epoch is bumped, as after SetShape.
  dropRunsLocked();
}

std::shared_ptr<const progressFunction> GradientGenerator::GetProgress() const {
  std::lock_guard lock(mu_);
  return progress_;
}

GradientParticle::GradientParticle(BaseParticle&& b, render::Color start, render::Color end,
                                   std::int64_t size, render::Color start2, render::Color end2)
    : ColorParticle(std::move(b), start, end, size), startColor2_(start2), endColor2_(end2) {}

void GradientParticle::DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) {
  const auto* gg = AsKind<GradientGenerator>(gen);
  if (gg == nullptr || size_ <= 0) return;
  // Unlike in the colour particle, c here is the share of life left, clamped at 0, and each pair's
  // colour at c becomes one end of the gradient.
  const double c = std::max(Life.load() / TotalLife(), 0.0);
  const render::Color one = GradientColorAt(startColor_, endColor_, c);
  const render::Color two = GradientColorAt(startColor2_, endColor2_, c);
  std::shared_ptr<const ShapeRuns> made;
  const ShapeRuns* runs = gg->KeptRuns(size_);
  if (runs == nullptr) runs = (made = gg->RunsFor(size_)).get();
  const auto [x, y] = corner(xOff, yOff);
  const bool whole = inside(buff, x, y, size_);
  // The storer turns progress values into pixels that lie between one and two.
  const GradientStorer storer(one, two);
  alignas(16) std::uint32_t colours[ShapeRuns::kMaxLevels];
  // With few distinct levels, each level's colour is computed once and every pixel copies its
  // colour through LevelOf; otherwise each chunk is computed from its progress values.
  const bool few = !runs->Levels.empty();
  if (few) {
    storer.Store(runs->Levels.data(), static_cast<std::int64_t>(runs->Levels.size()),
                 reinterpret_cast<std::uint8_t*>(colours));
  }
  // Runs are coloured 64 pixels at a time into row, at 4 bytes per pixel.
  constexpr std::int64_t kChunk = 64;
  alignas(16) std::uint8_t row[kChunk * 4];
  for (std::size_t k = 0; k < runs->Runs.size(); ++k) {
    const PixelRun& r = runs->Runs[k];
    for (std::int64_t done = 0; done < r.N; done += kChunk) {
      const std::int64_t n = std::min(kChunk, r.N - done);
      // first indexes the chunk's entries in Progress and LevelOf: the run's start plus the pixels
      // already done.
      const std::size_t first = runs->First[k] + static_cast<std::size_t>(done);
      if (few) {
        const std::uint32_t* of = runs->LevelOf.data() + first;
        for (std::int64_t i = 0; i < n; ++i) std::memcpy(row + i * 4, &colours[of[i]], 4);
      } else {
        storer.Store(runs->Progress.data() + first, n, row);
      }
      if (whole) {
        // When the square is wholly inside the image, the row is blended straight onto the image
        // at the chunk's first pixel.
        OverRow(buff.Pix() + buff.PixOffset(x + r.X + done, y + r.Y), row, n);
      } else {
        ShinyDrawRun(buff, x, y, r.X + done, r.Y, row, n);
      }
    }
  }
}

}  // namespace vorn::render::particle
