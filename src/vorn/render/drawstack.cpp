#include "vorn/render/drawstack.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <shared_mutex>
#include <unordered_map>

#include "task/spawn.h"
#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/keyheap.h"
#include "vorn/timing/timing.h"

namespace vorn::render {
namespace {

using RPtr = std::shared_ptr<Renderable>;

// Binary min-heap steps over a vector, keyed by each item's layer as read at
// the moment of comparison.
bool less(const std::vector<RPtr>& h, std::size_t i, std::size_t j) {
  return h[i]->GetLayer() < h[j]->GetLayer();
}

void heapUp(std::vector<RPtr>& h, std::size_t j) {
  while (j > 0) {
    const std::size_t i = (j - 1) / 2;
    if (!less(h, j, i)) break;
    std::swap(h[i], h[j]);
    j = i;
  }
}

void heapPush(std::vector<RPtr>& h, RPtr r) {
  if (!r) return;
  h.push_back(std::move(r));
  heapUp(h, h.size() - 1);
}

// heapPush onto rs, with each item's layer as read at its push kept in keys.
void keyedPush(std::vector<RPtr>& rs, std::vector<std::int64_t>& keys, RPtr r) {
  keys.push_back(r->GetLayer());
  rs.push_back(std::move(r));
  std::size_t j = rs.size() - 1;
  while (j > 0) {
    const std::size_t i = (j - 1) / 2;
    if (!(keys[j] < keys[i])) break;
    std::swap(rs[i], rs[j]);
    std::swap(keys[i], keys[j]);
    j = i;
  }
}

// Positions far outside any picture are pulled in so that the box test
// below cannot overflow.
std::int64_t pixel(double v) {
  constexpr std::int64_t kFar = std::int64_t{1} << 60;
  return std::clamp<std::int64_t>(alg::TruncToInt64(v), -kFar, kFar);
}

// Draws r relative to the view when its integer box meets the view.
void cullDraw(Renderable& r, Image& world, alg::intgeom::Point view, std::int64_t w,
              std::int64_t h) {
  const std::int64_t x = pixel(r.GetX()), y = pixel(r.GetY());
  const auto [dw, dh] = r.GetDims();
  if (x + dw > view.X && y + dh > view.Y && x < view.X + w && y < view.Y + h &&
      InDrawPolygon(x + dw, y + dh, x, y)) {
    r.DrawOffset(world, static_cast<double>(-view.X), static_cast<double>(-view.Y));
  }
}

// Asks for the first three cache lines of a renderable a few items ahead of
// its use: items lie all over memory, and a draw goes through thousands. A
// position-and-layer record fills most of two lines, and a renderable's own
// fields (those a particle's layer is read through, say) follow it.
void prefetchItem(const Renderable* r) {
  const auto* c = reinterpret_cast<const char*>(r);
  __builtin_prefetch(c);
  __builtin_prefetch(c + 64);
  __builtin_prefetch(c + 128);
}

bool undrawn(const RPtr& r) {
  return !r || r->GetLayer() == UndrawnLayer;
}

}  // namespace

void Addable::AddAll(std::span<std::shared_ptr<Renderable>> rs, std::optional<std::int64_t> layer) {
  for (auto& r : rs) {
    if (!r) continue;
    const std::int64_t l = layer ? *layer : r->GetLayer();
    (void)Add(std::move(r), l);
  }
}

// RenderableHeap

std::shared_ptr<Renderable> RenderableHeap::Add(std::shared_ptr<Renderable> r, std::int64_t layer) {
  if (r) r->SetLayer(layer);
  std::unique_lock l(addLock_);
  toPush_.push_back(r);
  return r;
}

void RenderableHeap::AddAll(std::span<std::shared_ptr<Renderable>> rs,
                            std::optional<std::int64_t> layer) {
  if (layer) {
    for (const auto& r : rs) {
      if (r) r->SetLayer(*layer);
    }
  }
  std::unique_lock l(addLock_);
  for (auto& r : rs) {
    if (r) toPush_.push_back(std::move(r));
  }
}

std::shared_ptr<Addable> RenderableHeap::Copy() const {
  return NewHeap(static_);
}

void RenderableHeap::PreDraw() {
  std::unique_lock l(addLock_);
  for (auto& r : toPush_) heapPush(rs_, std::move(r));
  toPush_.clear();
}

void RenderableHeap::Replace(std::shared_ptr<Renderable> old, std::shared_ptr<Renderable> r,
                             std::int64_t layer) {
  Add(std::move(r), layer);
  if (old) old->UnDraw();
}

void RenderableHeap::draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
                          std::int64_t screenH) {
  // Layers set since the last frame may have left the heap out of order;
  // restoring it first makes this frame's order follow the current layers.
  // The heap steps run on a snapshot of the layers (one read per item, not
  // one per comparison) and give the whole drawing order before anything is
  // drawn, so the draw can fetch the items a few ahead; the items move only
  // once, when they are drawn.
  const std::size_t n = rs_.size();
  constexpr std::size_t kAhead = 8;
  layers_.resize(n);
  std::int64_t lo = 0, hi = 0;
  // The first read of each item's layer. The state that game tasks change
  // (a particle's layer and position) was last written on another core: all
  // of it is asked for in one pass before any is read, so that the transfers
  // overlap instead of waiting one after another; the items' own lines are
  // asked for just before they are needed to find it.
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) prefetchItem(rs_[i + kAhead].get());
    if (const void* hot = rs_[i]->HotState()) __builtin_prefetch(hot);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t l = rs_[i]->GetLayer();
    layers_[i] = l;
    lo = i == 0 ? l : std::min(lo, l);
    hi = i == 0 ? l : std::max(hi, l);
  }
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 32;
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (span < kHalf && n < kHalf) {
    packed_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      packed_[i] =
          (static_cast<std::uint64_t>(layers_[i]) - static_cast<std::uint64_t>(lo)) << 32 | i;
    }
    keyheap::ExtractionOrder<keyheap::PackedKeys>(packed_, order_);
  } else {
    wide_.resize(n);
    for (std::size_t i = 0; i < n; ++i) wide_[i] = {layers_[i], i};
    keyheap::ExtractionOrder<keyheap::WideKeys>(wide_, order_);
  }
  next_.clear();
  next_.reserve(n);
  nextKeys_.clear();
  nextKeys_.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) prefetchItem(rs_[order_[k + kAhead]].get());
    RPtr r = std::move(rs_[order_[k]]);
    if (undrawn(r)) continue;
    if (static_) {
      r->Draw(world);
    } else {
      cullDraw(*r, world, viewPos, screenW, screenH);
    }
    keyedPush(next_, nextKeys_, std::move(r));
  }
  rs_.swap(next_);
  next_.clear();
}

std::shared_ptr<RenderableHeap> NewHeap(bool isStatic) {
  return std::make_shared<RenderableHeap>(isStatic);
}

// CompositeR

CompositeR::CompositeR(std::vector<std::shared_ptr<Renderable>> members)
    : rs_(std::move(members)) {}

CompositeR::CompositeR(const CompositeR& o, std::vector<std::shared_ptr<Renderable>> members)
    : Renderable(o), LayeredPoint(o), rs_(std::move(members)) {}

std::shared_ptr<Renderable> CompositeR::Add(std::shared_ptr<Renderable> r, std::int64_t) {
  std::unique_lock l(addLock_);
  toPush_.push_back(r);
  return r;
}

std::shared_ptr<Addable> CompositeR::Copy() const {
  return std::shared_ptr<CompositeR>(new CompositeR(*this, {}));
}

void CompositeR::PreDraw() {
  std::unique_lock l(addLock_);
  std::lock_guard g(rsLock_);
  rs_.insert(rs_.end(), std::make_move_iterator(toPush_.begin()),
             std::make_move_iterator(toPush_.end()));
  toPush_.clear();
}

void CompositeR::Replace(std::shared_ptr<Renderable> old, std::shared_ptr<Renderable> r,
                         std::int64_t) {
  {
    std::unique_lock l(addLock_);
    toPush_.push_back(std::move(r));
  }
  if (old) old->UnDraw();
}

void CompositeR::draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
                      std::int64_t screenH) {
  std::lock_guard g(rsLock_);
  std::size_t n = rs_.size();
  for (std::size_t i = 0; i < n; ++i) {
    while (i < n && undrawn(rs_[i])) {
      std::swap(rs_[i], rs_[n - 1]);
      --n;
    }
    if (i == n) break;
    cullDraw(*rs_[i], world, viewPos, screenW, screenH);
  }
  rs_.resize(n);
}

void CompositeR::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void CompositeR::DrawOffset(Image& buff, double xOff, double yOff) {
  const double x = GetX() + xOff, y = GetY() + yOff;
  for (const auto& r : Members()) {
    if (r) r->DrawOffset(buff, x, y);
  }
}

void CompositeR::UnDraw() {
  LayeredPoint::UnDraw();
  for (const auto& r : Members()) {
    if (r) r->UnDraw();
  }
}

std::string CompositeR::String() const {
  std::string s = "CompositeR{";
  for (const auto& r : Members()) {
    s += r ? r->String() : "nil";
    s += '\n';
  }
  return s + "}";
}

std::vector<std::shared_ptr<Renderable>> CompositeR::Members() const {
  std::lock_guard g(rsLock_);
  return rs_;
}

std::shared_ptr<CompositeR> NewCompositeR(std::vector<std::shared_ptr<Renderable>> members) {
  return std::make_shared<CompositeR>(std::move(members));
}

// DrawStack

DrawStack::DrawStack(std::vector<std::shared_ptr<Addable>> levels) : as_(std::move(levels)) {}

void DrawStack::PreDraw() {
  {
    std::unique_lock l(lock_);
    if (toPop_ > 0) {
      as_.resize(as_.size() - std::min<std::size_t>(as_.size(), static_cast<std::size_t>(toPop_)));
      toPop_ = 0;
    }
    as_.insert(as_.end(), toPush_.begin(), toPush_.end());
    toPush_.clear();
  }
  // Only the draw task changes the level list, so it reads it unlocked.
  for (const auto& a : as_) a->PreDraw();
}

void DrawStack::Draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
                     std::int64_t screenH) {
  for (const auto& a : as_) a->draw(world, viewPos, screenW, screenH);
}

std::shared_ptr<DrawStack> DrawStack::Copy() const {
  std::shared_lock l(lock_);
  std::vector<std::shared_ptr<Addable>> levels;
  for (const auto& a : as_) levels.push_back(a->Copy());
  auto c = std::make_shared<DrawStack>(std::move(levels));
  c->toPush_ = toPush_;
  c->toPop_ = toPop_;
  return c;
}

void DrawStack::PushLevel(std::shared_ptr<Addable> level) {
  std::unique_lock l(lock_);
  toPush_.push_back(std::move(level));
}

void DrawStack::PopLevel() {
  std::unique_lock l(lock_);
  ++toPop_;
}

std::size_t DrawStack::Len() const {
  std::shared_lock l(lock_);
  return as_.size();
}

std::shared_ptr<Addable> DrawStack::Level(std::int64_t i) const {
  std::shared_lock l(lock_);
  if (i < 0 || static_cast<std::size_t>(i) >= as_.size()) return nullptr;
  return as_[static_cast<std::size_t>(i)];
}

std::string DrawStack::String() const {
  std::shared_lock l(lock_);
  return fmt::format("DrawStack{{levels: {}, pending: {}, removals: {}}}", as_.size(),
                     toPush_.size(), toPop_);
}

// Package state

namespace {

struct Stacks {
  task::SharedSlot<DrawStack> global;
  task::SharedSlot<DrawStack> initial;
  Stacks() {
    auto s = std::make_shared<DrawStack>(std::vector<std::shared_ptr<Addable>>{NewHeap(false)});
    global.store(s);
    initial.store(s);
  }
};

// Never destroyed: the draw loop may still draw while the process exits.
Stacks& stacks() {
  static Stacks& s = *new Stacks;
  return s;
}

struct DebugMap {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<Renderable>> m;
};

DebugMap& debugMap() {
  static DebugMap& d = *new DebugMap;
  return d;
}

}  // namespace

std::shared_ptr<DrawStack> GlobalDrawStack() {
  return stacks().global.load();
}

void SetDrawStack(std::vector<std::shared_ptr<Addable>> levels) {
  auto s = std::make_shared<DrawStack>(std::move(levels));
  auto initial = s->Copy();
  stacks().global.store(s);
  stacks().initial.store(initial);
  dlog::Info("Global", s->String());
  dlog::Info("Initial", initial->String());
}

void ResetDrawStack() {
  stacks().global.store(stacks().initial.load()->Copy());
}

void PreDraw() {
  GlobalDrawStack()->PreDraw();
}

Result<std::shared_ptr<Renderable>> Draw(std::shared_ptr<Renderable> r, std::int64_t l) {
  if (!r) {
    dlog::Error("Tried to draw nil");
    return Fail("Tried to draw nil");
  }
  const auto s = GlobalDrawStack();
  if (s->Len() == 1) return s->Level(0)->Add(std::move(r), l);
  if (auto level = s->Level(l)) {
    const std::int64_t own = r->GetLayer();
    return level->Add(std::move(r), own);
  }
  dlog::Error("Layer", l, "does not exist on global draw stack");
  return Fail("Layer does not exist on stack");
}

void DrawAll(std::span<std::shared_ptr<Renderable>> rs, std::int64_t l) {
  for (const auto& r : rs) {
    if (!r) dlog::Error("Tried to draw nil");
  }
  const auto s = GlobalDrawStack();
  if (s->Len() == 1) {
    s->Level(0)->AddAll(rs, l);
    return;
  }
  if (auto level = s->Level(l)) {
    level->AddAll(rs, std::nullopt);
    return;
  }
  for (const auto& r : rs) {
    if (r) dlog::Error("Layer", l, "does not exist on global draw stack");
  }
}

void UndrawAfter(std::shared_ptr<Renderable> r, std::chrono::nanoseconds d) {
  task::Spawn([r = std::move(r), d] {
    timing::DoAfter(d, [&r] {
      if (r) r->UnDraw();
    });
  });
}

void DrawForTime(std::shared_ptr<Renderable> r, std::int64_t l, std::chrono::nanoseconds d) {
  (void)Draw(r, l);
  UndrawAfter(std::move(r), d);
}

bool InDrawPolygon(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  return true;
}

std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> DrawPolygonDim() {
  return {0, 0, 0, 0};
}

void UpdateDebugMap(const std::string& name, std::shared_ptr<Renderable> r) {
  std::lock_guard l(debugMap().mu);
  debugMap().m[name] = std::move(r);
}

std::pair<std::shared_ptr<Renderable>, bool> GetDebugRenderable(const std::string& name) {
  std::lock_guard l(debugMap().mu);
  const auto it = debugMap().m.find(name);
  if (it == debugMap().m.end()) return {nullptr, false};
  return {it->second, true};
}

}  // namespace vorn::render
