// The two rate counters, draw-stack levels that show how fast the system
// runs: DrawFPS the smoothed rate of the draw task, LogicFPS that of the
// logic loop (measured on "EnterFrame"). They take no renderables; each draws
// one text of its own, made in the default font at its first PreDraw.
//
// Smoothing: each reading moves the shown value a quarter of the way toward
// the measured rate, truncated toward zero, so at a steady rate r the value
// settles where int(0.25 r + 0.75 f) = f (57 for 60).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vorn/event/cid.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/text.h"

namespace vorn::render {

// int(0.25 r + 0.75 f), saturating.
std::int64_t smoothFPS(std::int64_t f, double r);

// What the two counters share: a level that takes no renderables and shows a
// smoothed rate.
class fpsCounter : public Addable {
 public:
  // Takes nothing: answers null.
  std::shared_ptr<Renderable> Add(std::shared_ptr<Renderable>, std::int64_t) override {
    return nullptr;
  }
  void Replace(std::shared_ptr<Renderable>, std::shared_ptr<Renderable>, std::int64_t) override {}

  // The smoothed rate shown.
  std::int64_t Value() const { return fps_->load(std::memory_order_relaxed); }

 protected:
  // Shared with the counter's text.
  const std::shared_ptr<std::atomic<std::int64_t>> fps_ =
      std::make_shared<std::atomic<std::int64_t>>(0);
};

class DrawFPS : public fpsCounter {
 public:
  // Use NewDrawFPS; a copy has no previous time.
  explicit DrawFPS(bool startNow);

  // A new counter at 0 with no previous time and no text.
  std::shared_ptr<Addable> Copy() const override;
  // Makes the text at (10, 20) on first use.
  void PreDraw() override;
  // Measures this frame, then draws the text.
  void draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
            std::int64_t screenH) override;

 private:
  std::int64_t lastTime_;  // render clock nanoseconds, or -1 for none; draw task only
  std::shared_ptr<Text> txt_;
};

std::shared_ptr<DrawFPS> NewDrawFPS();

class LogicFPS : public fpsCounter, public event::Entity {
 public:
  // Use NewLogicFPS; a copy has no previous time.
  explicit LogicFPS(bool startNow);

  std::shared_ptr<Addable> Copy() const override;
  // On first use: registers as an entity of the current scene, binds
  // logicFPSBind to "EnterFrame" for its id and makes the text at (10, 30).
  void PreDraw() override;
  // Draws the text.
  void draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
            std::int64_t screenH) override;
  event::CID Init() override;
  std::string Describe() const override { return "LogicFPS"; }

  event::CID CID() const { return cid_.load(std::memory_order_relaxed); }

  // One logic frame: measures the time since the last.
  void measure();

 private:
  std::atomic<std::int64_t> cid_{0};
  std::atomic<std::int64_t> lastTime_;  // written on handler tasks
  std::shared_ptr<Text> txt_;           // draw task only
};

std::shared_ptr<LogicFPS> NewLogicFPS();

// The "EnterFrame" handler of the logic counter registered under id; an id
// that names no logic counter is ignored. Keeps the binding.
std::int64_t logicFPSBind(event::CID id, const std::any& payload);

}  // namespace vorn::render
