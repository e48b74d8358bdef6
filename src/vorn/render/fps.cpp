/*
 * Implements the two rate counters. Each reading takes NowNanos, turns the gap since the previous
 * reading into a rate with timing::FPS, and blends it into the shared atomic with smoothFPS; the
 * Text made at PreDraw reads that atomic at every draw. DrawFPS measures inside its own draw on
 * the draw task. LogicFPS measures in measure, which logicFPSBind calls on each "EnterFrame" once
 * PreDraw has registered the counter and bound the handler.
 */
#include "vorn/render/fps.h"

#include <chrono>

#include "vorn/alg/numeric.h"
#include "vorn/event/bus.h"
#include "vorn/render/clock.h"
#include "vorn/render/font.h"
#include "vorn/timing/timing.h"

namespace vorn::render {

namespace {

// Copies start here, so their first reading blends a rate of 0.
constexpr std::int64_t noTime = -1;

// The measured rate since last; 0 without a previous time.
double rateSince(std::int64_t last, std::int64_t now) {
  if (last == noTime) return 0;
  using timing::Clock;
  return timing::FPS(Clock::time_point(std::chrono::nanoseconds(last)),
                     Clock::time_point(std::chrono::nanoseconds(now)));
}

}  // namespace

std::int64_t smoothFPS(std::int64_t f, double r) {
  // From 0 at a rate of 60: 0.25·60 = 15. Then 15 + 0.75·15 = 26.25, which truncates to 26.
  return alg::TruncToInt64(0.25 * r + 0.75 * static_cast<double>(f));
}

DrawFPS::DrawFPS(bool startNow) : lastTime_(startNow ? NowNanos() : noTime) {}

std::shared_ptr<Addable> DrawFPS::Copy() const {
  return std::make_shared<DrawFPS>(false);
}

void DrawFPS::PreDraw() {
  if (!txt_) txt_ = DefFont()->NewIntText(fps_, 10, 20);
}

void DrawFPS::draw(Image& world, alg::intgeom::Point, std::int64_t, std::int64_t) {
  fps_->store(smoothFPS(fps_->load(std::memory_order_relaxed), rateSince(lastTime_, NowNanos())),
              std::memory_order_relaxed);
  if (txt_) txt_->Draw(world);
  // The previous time is taken after the text is drawn, so the next gap starts from there.
  lastTime_ = NowNanos();
}

std::shared_ptr<DrawFPS> NewDrawFPS() {
  return std::make_shared<DrawFPS>(true);
}

LogicFPS::LogicFPS(bool startNow) : lastTime_(startNow ? NowNanos() : noTime) {}

std::shared_ptr<Addable> LogicFPS::Copy() const {
  return std::make_shared<LogicFPS>(false);
}

event::CID LogicFPS::Init() {
  // shared_from_this requires the counter to be owned by a shared_ptr, as NewLogicFPS makes it.
  const event::CID id = event::NextID(shared_from_this());
  cid_.store(id, std::memory_order_relaxed);
  return id;
}

void LogicFPS::PreDraw() {
  // txt_ also marks that set-up is done, so a second PreDraw neither registers nor binds again.
  if (txt_) return;
  const event::CID id = Init();
  id.Bind(logicFPSBind, "EnterFrame");
  txt_ = DefFont()->NewIntText(fps_, 10, 30);
}

void LogicFPS::draw(Image& world, alg::intgeom::Point, std::int64_t, std::int64_t) {
  if (txt_) txt_->Draw(world);
}

void LogicFPS::measure() {
  const std::int64_t now = NowNanos();
  // exchange reads the previous time and stores now in one step, so two concurrent handler calls
  // each get their own gap.
  const std::int64_t last = lastTime_.exchange(now, std::memory_order_relaxed);
  fps_->store(smoothFPS(fps_->load(std::memory_order_relaxed), rateSince(last, now)),
              std::memory_order_relaxed);
}

std::shared_ptr<LogicFPS> NewLogicFPS() {
  return std::make_shared<LogicFPS>(true);
}

std::int64_t logicFPSBind(event::CID id, const std::any&) {
  // An entity that is not a LogicFPS casts to null and is skipped. ResultKeep keeps the binding
  // either way.
  if (auto counter = std::dynamic_pointer_cast<LogicFPS>(id.E())) counter->measure();
  return event::ResultKeep;
}

}  // namespace vorn::render
