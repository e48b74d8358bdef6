// Colour and gradient particles: a shape filled with one colour that blends
// from a start to an end colour over the particle's life, or with a gradient
// between two such colours. Colours are 16-bit premultiplied; each particle
// draws its random colours and its size once, when it is made, and builds its
// picture anew at every draw.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/render/particle/particle.h"
#include "vorn/render/primitives.h"
#include "vorn/shape/shape.h"

namespace vorn::render::particle {

// The kind settings the options reach (see options.h).
class Colorable {
 public:
  virtual ~Colorable() = default;
  virtual void SetEndColor(render::Color c, render::Color spread) = 0;
  virtual void SetStartColor(render::Color c, render::Color spread) = 0;
};

class Colorable2 {
 public:
  virtual ~Colorable2() = default;
  virtual void SetEndColor2(render::Color c, render::Color spread) = 0;
  virtual void SetStartColor2(render::Color c, render::Color spread) = 0;
};

class Sizeable {
 public:
  virtual ~Sizeable() = default;
  virtual void SetSize(IntRange size) = 0;
};

class Shapeable {
 public:
  virtual ~Shapeable() = default;
  // s must outlive the generator (the shapes of vorn/shape are globals).
  virtual void SetShape(const shape::Shape& s) = 0;
};

class Progresses {
 public:
  virtual ~Progresses() = default;
  virtual void SetProgress(progressFunction pf) = 0;
};

// Per channel (R, G, B, A): the channel of c plus a uniform value in
// [-s, s) (s the channel of spread) rounded half away from zero, held to
// 0..65535. Draws four numbers from the process-wide generator.
render::Color RandColor(render::Color c, render::Color spread);

// The cells of a size by size square inside a shape, as runs along rows
// (top row first, left to right), and for a gradient generator each inside
// cell's progress, runs in order.
struct ShapeRuns {
  std::vector<PixelRun> Runs;
  // For each run, the index of its first cell in Progress.
  std::vector<std::size_t> First;
  std::vector<double> Progress;
  // When Progress holds at most kMaxLevels distinct values (told apart by
  // their bits): those values, first seen first, and for each cell the
  // index of its own, so that a draw works out each colour once. Empty
  // otherwise.
  static constexpr std::size_t kMaxLevels = 256;
  std::vector<double> Levels;
  std::vector<std::uint32_t> LevelOf;
};

// Colours (default transparent, no spread), Size (default 1) and Shape
// (default Square).
class ColorGenerator : public Emitter, public Colorable, public Sizeable, public Shapeable {
 public:
  ColorGenerator();

  std::shared_ptr<Source> Generate(std::int64_t level) override;
  // Random start colour, random end colour, then the size.
  std::shared_ptr<Particle> GenerateParticle(BaseParticle&& b) override;
  // Each particle's own size.
  ParticleSize GetParticleSize() const override { return {0, 0, true}; }

  void SetEndColor(render::Color c, render::Color spread) override;
  void SetStartColor(render::Color c, render::Color spread) override;
  void SetSize(IntRange size) override;
  void SetShape(const shape::Shape& s) override;
  const shape::Shape& GetShape() const;
  // The shape's runs for a size, made once per size and kept until the shape
  // (or a gradient's progress function) changes: shapes and progress
  // functions answer by their arguments alone.
  std::shared_ptr<const ShapeRuns> RunsFor(std::int64_t size) const;
  // The runs kept for a size, found without a lock, or null when there are
  // none yet (RunsFor makes them). They stay valid as long as the generator.
  const ShapeRuns* KeptRuns(std::int64_t size) const;

 protected:
  // The progress function the runs carry; none for plain colours. Under mu_.
  virtual std::shared_ptr<const progressFunction> runsProgressLocked() const { return nullptr; }
  // Forgets every size's runs. Under mu_.
  void dropRunsLocked();

  render::Color startColor_, startColorRand_, endColor_, endColorRand_;
  IntRange size_;
  const shape::Shape* shape_;

 private:
  // Sizes up to this keep their runs; larger ones are rare and made per draw.
  static constexpr std::int64_t kMaxKeptSize = 256;

  struct keptRuns {
    std::array<std::shared_ptr<const ShapeRuns>, kMaxKeptSize + 1> runs;  // under mu_
    // runs again, read by draws without the lock. Forgetting the runs moves
    // them to retired_ instead of freeing them, since a draw may be using
    // them: a change of shape or progress function keeps what was made
    // before it until the generator goes.
    std::array<std::atomic<const ShapeRuns*>, kMaxKeptSize + 1> fast{};
  };
  // Made by the first RunsFor of a kept size (under mu_) and kept until the
  // generator goes: generators are made on the frames that start effects,
  // which need not pay for the table. keptFast_ is the same table for the
  // draws' lock-free reads.
  mutable std::unique_ptr<keptRuns> kept_;
  mutable std::atomic<keptRuns*> keptFast_{nullptr};
  mutable std::vector<std::shared_ptr<const ShapeRuns>> retired_;  // under mu_
  mutable std::uint64_t runsEpoch_ = 0;  // under mu_; counts dropRunsLocked calls
};

// A square of size x size pixels, centred on the particle's position, whose
// pixels inside the generator's shape take the colour of the particle's
// progress: the start colour at birth, the end colour when its life has run out.
class ColorParticle : public BaseParticle {
 public:
  ColorParticle(BaseParticle&& b, render::Color start, render::Color end, std::int64_t size);

  // gen must be a colour generator; with another kind nothing is drawn.
  void DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) override;
  Dims GetDims() const override { return {size_, size_}; }
  // The square's top-left corner.
  physics::Vector GetPos() const override;
  std::pair<double, double> GetCorner() const override;

  render::Color StartColor() const { return startColor_; }
  render::Color EndColor() const { return endColor_; }
  std::int64_t Size() const { return size_; }

 protected:
  // The square's top-left pixel for a draw at the offset.
  std::pair<std::int64_t, std::int64_t> corner(double xOff, double yOff) const;

  const render::Color startColor_;
  const render::Color endColor_;
  const std::int64_t size_;
};

// A colour generator with second start and end colours and a progress
// function (default HorizontalProgress).
class GradientGenerator : public ColorGenerator, public Colorable2, public Progresses {
 public:
  GradientGenerator();

  // Random start, end, size, start2, end2, in that order.
  std::shared_ptr<Particle> GenerateParticle(BaseParticle&& b) override;

  void SetEndColor2(render::Color c, render::Color spread) override;
  void SetStartColor2(render::Color c, render::Color spread) override;
  void SetProgress(progressFunction pf) override;
  std::shared_ptr<const progressFunction> GetProgress() const;

 protected:
  std::shared_ptr<const progressFunction> runsProgressLocked() const override { return progress_; }

 private:
  render::Color startColor2_, startColor2Rand_, endColor2_, endColor2Rand_;
  std::shared_ptr<const progressFunction> progress_;
};

// Colour one runs from the end colour at birth to the start colour at the
// end of life, colour two likewise; each pixel inside the shape takes the
// gradient between them at the progress function's value.
class GradientParticle : public ColorParticle {
 public:
  GradientParticle(BaseParticle&& b, render::Color start, render::Color end, std::int64_t size,
                   render::Color start2, render::Color end2);

  // gen must be a gradient generator; with another kind nothing is drawn.
  void DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) override;

 private:
  const render::Color startColor2_;
  const render::Color endColor2_;
};

}  // namespace vorn::render::particle
