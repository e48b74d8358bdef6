#include "vorn/render/particle/color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/render/particle/source.h"

namespace vorn::render::particle {

namespace {

std::uint32_t channelSpread(std::uint32_t base, std::uint32_t spread) {
  const double s = spread;
  const double f = alg::Uniform() * 2 * s - s;
  const double rounded = f < 0 ? std::ceil(f - 0.5) : std::floor(f + 0.5);
  return static_cast<std::uint32_t>(std::clamp(rounded + base, 0.0, 65535.0));
}

// start - p*start + p*end per channel, truncated toward zero.
render::Color blend(render::Color start, render::Color end, double p) {
  const auto ch = [p](std::uint32_t s, std::uint32_t e) {
    const double v = s - p * s + p * e;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(alg::TruncToInt64(v), 0, 65535));
  };
  return {ch(start.R, end.R), ch(start.G, end.G), ch(start.B, end.B), ch(start.A, end.A)};
}

std::shared_ptr<const ShapeRuns> buildRuns(const shape::Shape& shp, const progressFunction* pf,
                                           std::int64_t size) {
  auto r = std::make_shared<ShapeRuns>();
  const std::int64_t sizes[] = {size};
  for (std::int64_t y = 0; y < size; ++y) {
    for (std::int64_t x = 0; x < size; ++x) {
      if (!shp.In(x, y, shape::Sizes(sizes))) continue;
      if (r->Runs.empty() || r->Runs.back().Y != y || r->Runs.back().X + r->Runs.back().N != x) {
        r->Runs.push_back({y, x, 0, r->Progress.size()});
      }
      ++r->Runs.back().N;
      if (pf) r->Progress.push_back((*pf)(x, y, size, size));
    }
  }
  return r;
}

// Sizes up to this keep their runs; larger ones are rare and built per draw.
constexpr std::int64_t kMaxKeptSize = 256;

}  // namespace

render::Color RandColor(render::Color c, render::Color spread) {
  const std::uint32_t r = channelSpread(c.R, spread.R);
  const std::uint32_t g = channelSpread(c.G, spread.G);
  const std::uint32_t b = channelSpread(c.B, spread.B);
  const std::uint32_t a = channelSpread(c.A, spread.A);
  return {r, g, b, a};
}

ColorGenerator::ColorGenerator()
    : size_(std::make_shared<dorva::intrange::Constant>(1)), shape_(&shape::Square) {}

std::shared_ptr<Source> ColorGenerator::Generate(std::int64_t level) {
  return NewSource(shared_from_this(), level);
}

std::shared_ptr<Particle> ColorGenerator::GenerateParticle(const BaseParticle& b) {
  std::unique_lock lock(mu_);
  const render::Color start = RandColor(startColor_, startColorRand_);
  const render::Color end = RandColor(endColor_, endColorRand_);
  const std::int64_t size = size_->Poll();
  lock.unlock();
  return std::make_shared<ColorParticle>(b, start, end, size);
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
  dropRunsLocked();
}

const shape::Shape& ColorGenerator::GetShape() const {
  std::lock_guard lock(mu_);
  return *shape_;
}

std::shared_ptr<const ShapeRuns> ColorGenerator::RunsFor(std::int64_t size) const {
  std::unique_lock lock(mu_);
  if (const auto it = runs_.find(size); it != runs_.end()) return it->second;
  const shape::Shape* shp = shape_;
  const auto pf = runsProgressLocked();
  const std::uint64_t epoch = runsEpoch_;
  lock.unlock();
  // Shapes and progress functions are caller code: never run under the lock.
  auto r = buildRuns(*shp, pf.get(), size);
  lock.lock();
  if (size <= kMaxKeptSize && epoch == runsEpoch_) runs_.emplace(size, r);
  return r;
}

void ColorGenerator::dropRunsLocked() {
  runs_.clear();
  ++runsEpoch_;
}

ColorParticle::ColorParticle(const BaseParticle& b, render::Color start, render::Color end,
                             std::int64_t size)
    : BaseParticle(b), startColor_(start), endColor_(end), size_(size) {}

physics::Vector ColorParticle::GetPos() const {
  const auto [x, y] = GetCorner();
  return physics::NewVector(x, y);
}

std::pair<double, double> ColorParticle::GetCorner() const {
  const double half = static_cast<double>(size_) / 2;
  return {GetX() - half, GetY() - half};
}

std::pair<std::int64_t, std::int64_t> ColorParticle::corner(double xOff, double yOff) const {
  const std::int64_t half = size_ / 2;
  return {alg::TruncToInt64(xOff + GetX() - static_cast<double>(half)),
          alg::TruncToInt64(yOff + GetY() - static_cast<double>(half))};
}

void ColorParticle::DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) {
  const auto* cg = dynamic_cast<const ColorGenerator*>(&gen);
  if (cg == nullptr || size_ <= 0) return;
  const double p = 1 - std::max(Life.load() / TotalLife(), 0.0);
  const auto px = blend(startColor_, endColor_, p).Store();
  const auto runs = cg->RunsFor(size_);
  const auto [x, y] = corner(xOff, yOff);
  for (const ShapeRuns::Run& r : runs->Runs) ShinyFillRun(buff, x, y, r.X, r.Y, px, r.N);
}

GradientGenerator::GradientGenerator()
    : progress_(std::make_shared<const progressFunction>(HorizontalProgress)) {}

std::shared_ptr<Particle> GradientGenerator::GenerateParticle(const BaseParticle& b) {
  std::unique_lock lock(mu_);
  const render::Color start = RandColor(startColor_, startColorRand_);
  const render::Color end = RandColor(endColor_, endColorRand_);
  const std::int64_t size = size_->Poll();
  const render::Color start2 = RandColor(startColor2_, startColor2Rand_);
  const render::Color end2 = RandColor(endColor2_, endColor2Rand_);
  lock.unlock();
  return std::make_shared<GradientParticle>(b, start, end, size, start2, end2);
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
  dropRunsLocked();
}

std::shared_ptr<const progressFunction> GradientGenerator::GetProgress() const {
  std::lock_guard lock(mu_);
  return progress_;
}

GradientParticle::GradientParticle(const BaseParticle& b, render::Color start, render::Color end,
                                   std::int64_t size, render::Color start2, render::Color end2)
    : ColorParticle(b, start, end, size), startColor2_(start2), endColor2_(end2) {}

void GradientParticle::DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) {
  const auto* gg = dynamic_cast<const GradientGenerator*>(&gen);
  if (gg == nullptr || size_ <= 0) return;
  const double c = std::max(Life.load() / TotalLife(), 0.0);
  const render::Color one = GradientColorAt(startColor_, endColor_, c);
  const render::Color two = GradientColorAt(startColor2_, endColor2_, c);
  const auto runs = gg->RunsFor(size_);
  const auto [x, y] = corner(xOff, yOff);
  constexpr std::int64_t kChunk = 64;
  std::uint8_t row[kChunk * 4];
  for (const ShapeRuns::Run& r : runs->Runs) {
    for (std::int64_t done = 0; done < r.N; done += kChunk) {
      const std::int64_t n = std::min(kChunk, r.N - done);
      const double* progress = runs->Progress.data() + r.First + done;
      for (std::int64_t i = 0; i < n; ++i) {
        const auto px = GradientColorAt(one, two, progress[i]).Store();
        std::memcpy(row + i * 4, px.data(), 4);
      }
      ShinyDrawRun(buff, x, y, r.X + done, r.Y, row, n);
    }
  }
}

}  // namespace vorn::render::particle
