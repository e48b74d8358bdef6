// Particles and their generators: the records every particle kind wraps and
// the emitter settings every generator kind embeds.
//
//   auto g = particle::NewColorGenerator({particle::NewPerFrame(constant(3)),
//                                         particle::Angle(spread(90, 20)),
//                                         particle::Color(white, {}, clear, {})});
//   auto src = g->Generate(render::WorldStackLevel);   // emits on "EnterFrame"
//   ...
//   src->Stop();   // the particles already out run out, then the source ends
//
// Angles are degrees; 0 launches toward -x and 90 toward -y. Velocities are
// pixels per frame, lives are frames.
//
// Particles are read by the draw task, changed by their source's frame
// handler and by collision hit handlers on other tasks: every field that
// changes after a particle is made is atomic (Life, the position and velocity
// cells, the layer). Those fields lie together in one ParticleState, so a
// frame's changes to a particle reach the draw task as one cache line while
// the rest of the particle stays unchanged after it is made.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>

#include "dorva/floatrange/floatrange.h"
#include "dorva/intrange/intrange.h"
#include "vorn/physics/vector.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"

namespace vorn::render::particle {

class Source;
class Generator;
class BaseParticle;

// A particle of any kind: a renderable that its source cycles every frame.
class Particle : public virtual Renderable {
 public:
  // Runs after the particle has moved in a frame; gen is its source's
  // generator.
  virtual void Cycle(Generator& gen) = 0;
  // Draws with the given generator's settings (the source's generator, or
  // the wrapped one for a collision particle's inner particle).
  virtual void DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) = 0;
  virtual BaseParticle& GetBaseParticle() = 0;
  // The particle's drawn top-left corner, offsets included.
  virtual physics::Vector GetPos() const = 0;
  // GetPos's x and y, read without making a vector (a frame reads a
  // collision particle's corner every time).
  virtual std::pair<double, double> GetCorner() const {
    const physics::Vector v = GetPos();
    return {v.X(), v.Y()};
  }
};

// Life values: above 0 living; above EndingLife but not above 0 ends on the
// next frame with the end function; at or below EndingLife (except FreeLife)
// ends without it; FreeLife marks a free slot.
inline constexpr double EndingLife = -500;
inline constexpr double FreeLife = -1000;

// What a particle's frame changes, in one cache line of its own: its life, its
// layer and, for a source's particles, the cells of its position and
// velocity.
struct alignas(64) ParticleState {
  std::atomic<double> PX{0}, PY{0}, VX{0}, VY{0};
  std::atomic<double> Life{0};
  std::atomic<std::int64_t> Layer{0};
};

// A new state at 0, on a line of its own.
std::shared_ptr<ParticleState> NewParticleState();

// The state every particle kind wraps. It draws nothing and is 0 by 0.
class BaseParticle : public LayeredPoint, public virtual Particle {
 public:
  // At pos (its storage is shared, layer 0) with velocity vel, life and total
  // life both life.
  BaseParticle(std::weak_ptr<Source> src, physics::Vector pos, physics::Vector vel, double life,
               std::int64_t pID);
  // The same particle's state seen through a new record: shares the
  // position storage, velocity cells, life and layer (a kind wraps a
  // prepared base particle this way).
  BaseParticle(const BaseParticle& o);
  // The same, taking o's handles instead of copying them; o is only fit to
  // be destroyed.
  BaseParticle(BaseParticle&& o) noexcept;

  // The owning source (gone once the source ended and was released).
  std::shared_ptr<Source> Src() const { return src_.lock(); }
  // The velocity; changes go to its cells, which the frame handler reads.
  physics::Vector Vel() const { return vel_; }
  // Frames left (see EndingLife and FreeLife), kept in the state.
  std::atomic<double>& Life;
  // The life the particle started with.
  double TotalLife() const { return totalLife_; }
  // Slot index + 2048 x the source's block index.
  std::int64_t PID() const { return pID_; }

  void Cycle(Generator&) override {}
  // Both draw with the source's generator through DrawOffsetGen.
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  void DrawOffsetGen(Generator&, Image&, double, double) override {}
  BaseParticle& GetBaseParticle() override { return *this; }
  Dims GetDims() const override { return {0, 0}; }
  physics::Vector GetPos() const override { return Vec(); }
  std::pair<double, double> GetCorner() const override { return {GetX(), GetY()}; }
  std::string String() const override { return "BaseParticle"; }
  // The layer lives in the state, beside the cells the frame writes, and the
  // frame sets it there directly: kinds keep these as they are.
  std::int64_t GetLayer() const final { return state_->Layer.load(std::memory_order_relaxed); }
  void SetLayer(std::int64_t l) final { state_->Layer.store(l, std::memory_order_relaxed); }
  void UnDraw() final { SetLayer(UndrawnLayer); }
  const void* HotState() const override { return state_.get(); }
  // The state itself, shared by every record of this particle.
  ParticleState& State() const { return *state_; }

 private:
  // The frame moves the particle through its cells without copying handles.
  friend class Source;

  // Over the state st; a source's particles move through st's own cells.
  BaseParticle(std::weak_ptr<Source> src, std::shared_ptr<ParticleState> st, physics::Vector pos,
               physics::Vector vel, double life, std::int64_t pID);

  // Never reassigned; shared with copies (a move empties them).
  std::shared_ptr<ParticleState> state_;
  std::weak_ptr<Source> src_;
  // Never reassigned; the frame changes its cells in place.
  physics::Vector vel_;
  const double totalLife_;
  const std::int64_t pID_;
};

using FloatRange = std::shared_ptr<dorva::floatrange::Range>;
using IntRange = std::shared_ptr<dorva::intrange::Range>;

// A constant float range.
FloatRange FloatConstant(double v);

// The emitter settings, a value: a generator hands out copies
// (GetBaseGenerator) and takes changes (ChangeBaseGenerator). Vectors are
// handles, so a copy's Position still follows the emitter's cells.
struct BaseGenerator {
  // Every field at its default.
  BaseGenerator();

  // The emitter position, read with its offsets; attach it to follow an entity.
  physics::Vector Position;
  // Particles added per frame, truncated toward zero.
  FloatRange NewPerFrame;
  // Life of a particle in frames.
  FloatRange LifeSpan;
  // Launch direction, degrees.
  FloatRange Angle;
  // Launch speed, pixels per frame.
  FloatRange Speed;
  // Half-width of the random spawn offset on x and on y.
  physics::Vector Spread;
  // Milliseconds of emission before the source stops itself; an
  // intrange::Infinite range means never.
  IntRange Duration;
  // Degrees every living particle's velocity turns per frame; null for none.
  FloatRange Rotation;
  // Added to every living particle's velocity each frame.
  physics::Vector Gravity;
  // Per-axis velocity factor per frame; 0 on an axis means no decay there.
  physics::Vector SpeedDecay;
  // Run when a particle ends, unless it was erased; may be empty.
  std::function<void(Particle&)> EndFunc;
  // The draw layer of a particle at a position.
  std::function<std::int64_t(const physics::Vector&)> LayerFunc;
};

// Size of a kind's collision spaces: when PerParticle, each particle's
// GetDims is used instead.
struct ParticleSize {
  double W = 0;
  double H = 0;
  bool PerParticle = true;
};

// Makes sources and particles of one kind.
class Generator : public std::enable_shared_from_this<Generator> {
 public:
  virtual ~Generator() = default;
  // Starts a source drawing on the given draw-stack level.
  virtual std::shared_ptr<Source> Generate(std::int64_t level) = 0;
  // Wraps a prepared base particle in a particle of this kind, which takes
  // over b's handles instead of copying them.
  virtual std::shared_ptr<Particle> GenerateParticle(BaseParticle&& b) = 0;
  // A copy of the settings as they are now.
  virtual BaseGenerator GetBaseGenerator() const = 0;
  // Changes the settings under the generator's lock; running sources read
  // the change on their next frame.
  virtual void ChangeBaseGenerator(const std::function<void(BaseGenerator&)>& change) = 0;
  virtual ParticleSize GetParticleSize() const = 0;
  // The emitter position, offsets included.
  virtual std::pair<double, double> GetPos() const = 0;
  // Writes the emitter's stored coordinates.
  virtual void SetPos(double x, double y) = 0;
  virtual void ShiftX(double dx) = 0;
  virtual void ShiftY(double dy) = 0;
};

// The settings half shared by the colour, gradient and sprite generators.
// Kinds guard their own settings with mu_ too.
class Emitter : public Generator {
 public:
  BaseGenerator GetBaseGenerator() const override;
  void ChangeBaseGenerator(const std::function<void(BaseGenerator&)>& change) override;
  std::pair<double, double> GetPos() const override;
  void SetPos(double x, double y) override;
  void ShiftX(double dx) override;
  void ShiftY(double dy) override;

 protected:
  mutable std::mutex mu_;

 private:
  BaseGenerator base_;
};

// dynamic_cast of a generator to the kind K, answering the usual case of
// exactly a K by comparing types: particles ask for their generator's kind
// every frame.
template <class K>
const K* AsKind(const Generator& g) {
  if (typeid(g) == typeid(K)) return static_cast<const K*>(&g);
  return dynamic_cast<const K*>(&g);
}

// An option: changes a generator while it is made (see options.h).
using Option = std::function<void(Generator&)>;

}  // namespace vorn::render::particle
