#include "vorn/render/particle/source.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>

#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/particle/collision.h"
#include "vorn/timing/timing.h"

namespace vorn::render::particle {

namespace {

// The block allocator: which source holds which block of particle ids. A
// block counts as held while the entity list still has its source under the
// recorded id; a scene's end therefore frees every block at once. One lock
// keeps each answer with its own caller.
class blockAllocator {
 public:
  // The lowest free block, now held by src under id.
  std::int64_t take(event::CID id, const std::shared_ptr<Source>& src) {
    std::lock_guard lock(mu_);
    std::int64_t c = 0;
    for (auto it = blocks_.begin(); it != blocks_.end();) {
      if (!live(it->second)) {
        it = blocks_.erase(it);
        continue;
      }
      if (it->first != c) break;
      ++c;
      ++it;
    }
    blocks_[c] = holder{id, src};
    return c;
  }

  // Frees block i when src holds it.
  void free(std::int64_t i, const Source* src) {
    std::lock_guard lock(mu_);
    const auto it = blocks_.find(i);
    if (it != blocks_.end() && it->second.src.lock().get() == src) blocks_.erase(it);
  }

  // The running source holding block i, or null.
  std::shared_ptr<Source> owner(std::int64_t i) {
    std::lock_guard lock(mu_);
    const auto it = blocks_.find(i);
    if (it == blocks_.end() || !live(it->second)) return nullptr;
    return it->second.src.lock();
  }

 private:
  struct holder {
    event::CID id;
    std::weak_ptr<Source> src;
  };

  static bool live(const holder& h) {
    const auto src = h.src.lock();
    return src && h.id.E().get() == src.get();
  }

  std::mutex mu_;
  std::map<std::int64_t, holder> blocks_;
};

// Made once and never destroyed: sources may still end while the process exits.
blockAllocator& allocator() {
  static auto* a = new blockAllocator;
  return *a;
}

std::shared_ptr<Source> sourceOf(event::CID id) {
  return std::dynamic_pointer_cast<Source>(id.E());
}

// A coordinate snapped to 0 below 0.001 in magnitude, as vector arithmetic does.
double snap(double v) {
  return std::abs(v) < 0.001 ? 0 : v;
}

// True when adding g to v and snapping leaves v as it is, bit for bit.
bool addKeeps(double v, double g) {
  return std::bit_cast<std::uint64_t>(snap(v + g)) == std::bit_cast<std::uint64_t>(v);
}

// Multiplies one velocity axis by its decay factor; a slow axis stops.
void decay(physics::Vector& vel, double factor, bool xAxis) {
  auto [vx, vy] = vel.GetPos();
  double& v = xAxis ? vx : vy;
  v *= factor;
  vx = snap(vx);
  vy = snap(vy);
  if (std::abs(v) < 0.2) v = 0;
  vel.SetPos(vx, vy);
}

// A new particle's state holding its position, velocity and life, and
// vectors over its cells: the frame reads and writes them all for every
// particle, and the draw reads them, so they share one cache line.
struct newState {
  std::shared_ptr<ParticleState> st;
  physics::Vector pos;
  physics::Vector vel;
};

newState makeState(double px, double py, double vx, double vy, double life) {
  auto st = NewParticleState();
  st->PX.store(px, std::memory_order_relaxed);
  st->PY.store(py, std::memory_order_relaxed);
  st->VX.store(vx, std::memory_order_relaxed);
  st->VY.store(vy, std::memory_order_relaxed);
  st->Life.store(life, std::memory_order_relaxed);
  const auto cell = [&st](std::atomic<double>& a) { return physics::Cell(st, &a); };
  physics::Vector pos(cell(st->PX), cell(st->PY));
  physics::Vector vel(cell(st->VX), cell(st->VY));
  return {std::move(st), std::move(pos), std::move(vel)};
}

// How many slots ahead of the particle it works on the frame asks for a
// particle's memory. Every particle's records lie in their own places on the
// heap, which the draw has pushed out of the cache by the next frame; and the
// atomic updates of each particle keep the processor from reading ahead by
// itself, so without asking each particle would wait for its memory in turn.
constexpr std::int64_t prefetchDistance = 16;

// Asks for a line the frame will change: the draw task has read the state
// since the last frame, and an atomic update of a line that this core holds
// only for reading waits for the other core to let go of it, stalling the
// updates after it. __builtin_prefetch's write hint gives a plain prefetch
// unless the whole build targets processors with prefetchw, which the
// processor treats as a hint (a no-op where it is not known).
inline void prefetchForWrite(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

// The lines the frame reads and writes for a particle: its state, the line
// of its base record that tells whether its position vector was replaced,
// and the particle's own table pointer for its cycle.
template <class Slot>
void prefetch(const Slot& st) {
  prefetchForWrite(st.state);
  __builtin_prefetch(st.flag);
  __builtin_prefetch(st.p);
}

// Uniform in [-s, s) for u uniform in [0, 1).
double fromSpread(double s, double u) {
  return u * 2 * s - s;
}

}  // namespace

Source::Source(std::shared_ptr<Generator> gen, std::int64_t stackLevel)
    : gen0_(std::move(gen)), stackLevel_(stackLevel) {}

event::CID Source::Init() {
  auto self = std::static_pointer_cast<Source>(shared_from_this());
  const event::CID id = event::NextID(self);
  cid_.store(id);
  pIDBlock_.store(allocator().take(id, self));
  id.Bind(rotateParticles, "EnterFrame");

  const auto gen = GetGenerator();
  const auto duration = gen->GetBaseGenerator().Duration;
  if (duration && !dynamic_cast<const dorva::intrange::Infinite*>(duration.get())) {
    // The frames watch the deadline: a source costs no waiting task of its
    // own, and one whose scene ended gets no frame to stop in.
    const auto d = std::chrono::milliseconds(duration->Poll());
    stopAt_.store((timing::Clock::now() + d).time_since_epoch().count(), std::memory_order_relaxed);
  }
  return id;
}

std::int64_t Source::Layer(const physics::Vector& pos) const {
  return GetGenerator()->GetBaseGenerator().LayerFunc(pos);
}

void Source::Stop() {
  const event::CID id = GetCID();
  if (id == 0 || Ended()) return;
  id.UnbindAllAndRebind({clearParticles}, {"EnterFrame"});
}

void Source::ShiftX(double dx) {
  GetGenerator()->ShiftX(dx);
}

void Source::ShiftY(double dy) {
  GetGenerator()->ShiftY(dy);
}

void Source::SetPos(double x, double y) {
  GetGenerator()->SetPos(x, y);
}

void Source::SetEndFunc(std::function<void()> f) {
  std::lock_guard lock(slotMu_);
  endFunc_ = std::move(f);
}

std::shared_ptr<Particle> Source::GetParticle(std::int64_t slot) const {
  if (slot < 0) return nullptr;
  std::lock_guard lock(slotMu_);
  if (slot >= static_cast<std::int64_t>(particles_.size())) return nullptr;
  return particles_[static_cast<std::size_t>(slot)];
}

bool Source::frame(const std::function<void()>& fn) {
  if (busy_.exchange(true, std::memory_order_acquire)) return false;
  fn();
  busy_.store(false, std::memory_order_release);
  return true;
}

std::int64_t Source::rotateParticles(event::CID id, const std::any&) {
  const auto src = sourceOf(id);
  if (!src) return event::ResultKeep;
  if (src->stopAt_.load(std::memory_order_relaxed) <=
          timing::Clock::now().time_since_epoch().count() &&
      src->stopAt_.exchange(noStop, std::memory_order_relaxed) != noStop) {
    src->Stop();  // its duration is over, paused or not
  }
  if (src->paused_.load()) return event::ResultKeep;
  src->frame([&] {
    const auto gen = src->GetGenerator();
    const BaseGenerator s = gen->GetBaseGenerator();
    src->cycleParticles(s, *gen);
    src->addParticles(s, *gen);
  });
  return event::ResultKeep;
}

std::int64_t Source::clearParticles(event::CID id, const std::any&) {
  const auto src = sourceOf(id);
  if (!src || src->paused_.load()) return event::ResultKeep;
  bool occupied = true;
  const bool ran = src->frame([&] {
    const auto gen = src->GetGenerator();
    occupied = src->cycleParticles(gen->GetBaseGenerator(), *gen);
  });
  if (!ran || occupied || src->ended_.exchange(true)) return event::ResultKeep;
  std::function<void()> end;
  {
    std::lock_guard lock(src->slotMu_);
    end = src->endFunc_;
  }
  if (end) end();
  event::DropEntity(id);
  allocator().free(src->PIDBlock(), src.get());
  return event::ResultUnbindEvent;
}

bool Source::cycleParticles(const BaseGenerator& s, Generator& gen) {
  bool occupied = false;
  const double fx = s.SpeedDecay.X();
  const double fy = s.SpeedDecay.Y();
  const std::int64_t n = nextPID_.load(std::memory_order_relaxed);
  for (std::int64_t i = 0; i < n; ++i) {
    if (i + prefetchDistance < n) prefetch(slots_[static_cast<std::size_t>(i + prefetchDistance)]);
    // Only the frame writes slots, and frames never overlap: no lock needed,
    // and the slot holds its particle for the whole cycle.
    slotState& st = slots_[static_cast<std::size_t>(i)];
    Particle* const p = st.p;
    BaseParticle& b = *st.b;
    ParticleState& state = *st.state;
    const double life = state.Life.load();
    if (life == FreeLife) continue;
    occupied = true;
    if (life > 0) {
      state.Life.fetch_sub(1);
      // The slot's copies of the vectors are used in place: they share the
      // particle's cells and offsets, and reading them leaves the particle's
      // own lines alone.
      physics::Vector& vel = st.vel;
      if (s.Rotation) vel.Rotate(s.Rotation->Poll());
      if (fx != 0) decay(vel, fx, true);
      if (fy != 0) decay(vel, fy, false);
      // Most effects have no gravity: then the add would write back the
      // values it read, and skipping it saves two atomic updates.
      const auto [gx, gy] = s.Gravity.GetPos();
      const auto [vx, vy] = vel.GetPos();
      if (!addKeeps(vx, gx) || !addKeeps(vy, gy)) vel.Add(s.Gravity);
      if (!b.vecIs(st.pos.get())) {  // SetVec gave it another
        st.pos = b.vec();
        st.at = *st.pos;
      }
      st.at.Add(vel);
      state.Layer.store(s.LayerFunc(st.at), std::memory_order_relaxed);
      p->Cycle(gen);
      continue;
    }
    p->UnDraw();
    if (s.EndFunc && life > EndingLife) s.EndFunc(*p);
    state.Life.store(FreeLife);
    recycled_.push_back(i);
  }
  return occupied;
}

BaseParticle Source::prepare(const BaseGenerator& s, const std::weak_ptr<Source>& self,
                             std::int64_t pID) {
  const double a = s.Angle->Poll() * std::numbers::pi / 180;
  const double v = s.Speed->Poll();
  const double life = s.LifeSpan->Poll();
  double u[2];
  alg::Uniforms(u);
  const double xo = fromSpread(s.Spread.X(), u[0]);
  const double yo = fromSpread(s.Spread.Y(), u[1]);
  auto [st, pos, vel] =
      makeState(s.Position.X() + xo, s.Position.Y() + yo, -std::cos(a) * v, -std::sin(a) * v, life);
  return BaseParticle(self, std::move(st), std::move(pos), std::move(vel), life, pID);
}

void Source::place(std::int64_t slot, std::shared_ptr<Particle> p, const BaseGenerator& s) {
  BaseParticle& b = p->GetBaseParticle();
  auto pos = b.vec();
  slotState st{p.get(), &b, b.state_.get(), b.vecFlag(), pos, pos->Unowned(), b.vel_.Unowned()};
  p->SetLayer(s.LayerFunc(*st.pos));
  if (slot < static_cast<std::int64_t>(slots_.size())) {
    slots_[static_cast<std::size_t>(slot)] = std::move(st);
  } else {
    slots_.push_back(std::move(st));
  }
  {
    std::lock_guard lock(slotMu_);
    // Slots are taken in order, so a new one is the next entry.
    if (slot < static_cast<std::int64_t>(particles_.size())) {
      particles_[static_cast<std::size_t>(slot)] = p;
    } else {
      particles_.push_back(p);
    }
  }
  fresh_.push_back(std::move(p));
}

void Source::addParticles(const BaseGenerator& s, Generator& gen) {
  const std::int64_t n = alg::TruncToInt64(s.NewPerFrame->Poll());
  // Nothing to add this frame: no handle to take either.
  if (n <= 0) return;
  const auto r = static_cast<std::int64_t>(recycled_.size());
  std::int64_t added = 0;
  const std::int64_t block = PIDBlock();
  // Every new particle refers back to the source: one handle serves them all.
  const std::weak_ptr<Source> self = std::static_pointer_cast<Source>(shared_from_this());
  // Reused slots keep their particle id; the particle that ended there is
  // already undrawn and is replaced whole.
  while (added < n && !recycled_.empty()) {
    const std::int64_t slot = recycled_.front();
    recycled_.pop_front();
    place(slot, gen.GenerateParticle(prepare(s, self, slot + BlockSize * block)), s);
    ++added;
  }
  for (std::int64_t k = 0; k < n - r; ++k) {
    const std::int64_t slot = nextPID_.load(std::memory_order_relaxed);
    if (slot >= BlockSize) break;
    place(slot, gen.GenerateParticle(prepare(s, self, slot + BlockSize * block)), s);
    nextPID_.store(slot + 1);
  }
  // The frame's new particles go to the draw stack together, in the order
  // they were placed.
  render::DrawAll(fresh_, stackLevel_);
  fresh_.clear();
}

std::shared_ptr<Source> NewSource(std::shared_ptr<Generator> gen, std::int64_t stackLevel) {
  auto src = std::make_shared<Source>(std::move(gen), stackLevel);
  src->Init();
  return src;
}

std::shared_ptr<CollisionParticle> LookupParticle(std::int64_t pID) {
  if (pID < 0) return nullptr;
  const auto src = allocator().owner(pID / BlockSize);
  if (!src) return nullptr;
  return std::dynamic_pointer_cast<CollisionParticle>(src->GetParticle(pID % BlockSize));
}

}  // namespace vorn::render::particle
