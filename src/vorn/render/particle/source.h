// Source: a running emitter. On every "EnterFrame" it ages, moves and ends
// the particles it owns, then adds new ones, each drawn at the source's
// draw-stack level.
//
//   auto src = gen->Generate(render::WorldStackLevel);
//   src->Pause();  src->UnPause();
//   src->Stop();   // nothing more is added; ends when the last particle has
//
// Every source holds one block of BlockSize particle ids while it runs; a
// particle's id is its slot + BlockSize x the block index, so a collision
// handler that knows only a particle id reaches the particle through
// LookupParticle. A new source gets the lowest free block. A block is free
// again once its source ended, or once the entity list no longer holds that
// source (the scene ended), so sources that never end do not keep their
// blocks across scenes.
//
// Concurrency: one frame of a source (cycle, then add) runs at a time; a
// frame that arrives while the previous one still runs is skipped. The slots
// are guarded by a lock that is never held while a particle cycles, so hit
// handlers run during a cycle may look up particles of the same source.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/shared_slot.h"
#include "vorn/event/cid.h"
#include "vorn/render/particle/particle.h"

namespace vorn::render::particle {

class CollisionParticle;

// Particle slots per source and ids per block.
inline constexpr std::int64_t BlockSize = 2048;

class Source : public event::Entity {
 public:
  // Use NewSource.
  Source(std::shared_ptr<Generator> gen, std::int64_t stackLevel);

  // Registers the source, takes the lowest free block and binds the frame
  // handler to "EnterFrame"; unless Duration is infinite, the first frame
  // after Duration has elapsed (on the steady clock) stops the source.
  event::CID Init() override;
  std::string Describe() const override { return String(); }

  // The generator whose settings and particles the source uses.
  std::shared_ptr<Generator> GetGenerator() const {
    return replaced_.load(std::memory_order_acquire) ? gen_.load() : gen0_;
  }
  void SetGenerator(std::shared_ptr<Generator> gen) {
    gen_.store(std::move(gen));
    replaced_.store(true, std::memory_order_release);
  }
  // Calls f with the generator, if there is one; until SetGenerator runs,
  // without taking a reference (the particles' draws).
  template <class F>
  void WithGenerator(F&& f) const {
    if (!replaced_.load(std::memory_order_acquire)) {
      if (gen0_) f(*gen0_);
    } else if (const auto gen = gen_.load()) {
      f(*gen);
    }
  }

  // The generator's LayerFunc applied to a position.
  std::int64_t Layer(const physics::Vector& pos) const;

  // Frames change nothing while paused.
  void Pause() { paused_.store(true); }
  void UnPause() { paused_.store(false); }

  // From the next frame on no particle is added; the living ones run out and
  // the first frame that finds every slot free ends the source (its end
  // function, its entity entry dropped, its block freed). Nothing on a source
  // that has not started or has ended.
  void Stop();

  // Move the emitter, not the particles already out.
  void ShiftX(double dx);
  void ShiftY(double dy);
  void SetPos(double x, double y);

  // Run once when a stopped source ends.
  void SetEndFunc(std::function<void()> f);

  // The source's own layer; the source itself is never drawn.
  std::int64_t GetLayer() const { return layer_.load(); }
  void SetLayer(std::int64_t l) { layer_.store(l); }
  void UnDraw() { SetLayer(UndrawnLayer); }

  std::string String() const { return "ParticleSource"; }

  event::CID GetCID() const { return cid_.load(); }
  std::int64_t PIDBlock() const { return pIDBlock_.load(); }
  // Slots taken so far; slots from here on are empty.
  std::int64_t NextPID() const { return nextPID_.load(); }
  bool Ended() const { return ended_.load(); }
  // The particle in a slot, or null.
  std::shared_ptr<Particle> GetParticle(std::int64_t slot) const;

 private:
  // The frame handlers, bound to "EnterFrame"; they find their source
  // through the entity list.
  static std::int64_t rotateParticles(event::CID id, const std::any&);
  static std::int64_t clearParticles(event::CID id, const std::any&);

  // Ages, moves and ends the particles; true when any slot was occupied.
  bool cycleParticles(const BaseGenerator& s, Generator& gen);
  void addParticles(const BaseGenerator& s, Generator& gen);
  // A new particle's base record; self is this source, taken once per frame.
  BaseParticle prepare(const BaseGenerator& s, const std::weak_ptr<Source>& self, std::int64_t pID);

  // Per taken slot: the particle, its base record, its state, its position
  // vector as last seen, and copies of that vector and of the velocity over
  // the same cells and offsets. The frame walks the slots through these:
  // working on the copies saves a reference-count update per particle and
  // frame and leaves the particle's own lines, which the draw task reads,
  // unwritten and mostly unread; the addresses let the frame fetch the
  // memory of the particles ahead of the one it works on. The copies made
  // when the particle is placed hold no reference to its cells (the slot's
  // particle in particles_ holds them), so placing and replacing a particle
  // costs no reference-count updates for them either.
  struct slotState {
    Particle* p;
    BaseParticle* b;
    ParticleState* state;
    // Where the base record's vecIs looks first.
    const void* flag;
    std::shared_ptr<physics::Vector> pos;
    physics::Vector at;
    physics::Vector vel;
  };

  void place(std::int64_t slot, std::shared_ptr<Particle> p, const BaseGenerator& s);
  // Runs fn as the source's one frame; false when another frame runs.
  bool frame(const std::function<void()>& fn);

  // The generator given when made; it stands until SetGenerator puts another
  // in gen_ and sets replaced_.
  const std::shared_ptr<Generator> gen0_;
  task::SharedSlot<Generator> gen_;
  std::atomic<bool> replaced_{false};
  const std::int64_t stackLevel_;
  std::atomic<std::int64_t> layer_{0};
  std::atomic<std::int64_t> cid_{0};
  std::atomic<std::int64_t> pIDBlock_{0};
  std::atomic<std::int64_t> nextPID_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> ended_{false};
  // When the source stops by itself, in steady-clock ticks; noStop for never
  // (or already stopped).
  static constexpr std::int64_t noStop = std::numeric_limits<std::int64_t>::max();
  std::atomic<std::int64_t> stopAt_{noStop};

  // Written by the frame only, under slotMu_; the frame reads without it.
  // Indexed by slot, up to the highest slot taken: a source that puts out a
  // few particles does not pay for a whole block.
  mutable std::mutex slotMu_;
  std::vector<std::shared_ptr<Particle>> particles_;
  std::function<void()> endFunc_;  // under slotMu_

  // Slots whose particles ended, oldest first; the frame's own.
  std::deque<std::int64_t> recycled_;
  // Indexed by slot, up to the highest slot taken; the frame's own.
  std::vector<slotState> slots_;
  // The particles placed in this frame, not yet drawn; the frame's own.
  std::vector<std::shared_ptr<Renderable>> fresh_;
};

// A registered source of the generator, drawing at the given level.
std::shared_ptr<Source> NewSource(std::shared_ptr<Generator> gen, std::int64_t stackLevel);

// The collision particle with the given id: slot id mod BlockSize of the
// source holding block id / BlockSize. Null when no running source holds the
// block or the slot holds no collision particle.
std::shared_ptr<CollisionParticle> LookupParticle(std::int64_t pID);

}  // namespace vorn::render::particle
