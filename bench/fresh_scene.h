// What the particle benchmarks start from: the bus's worker running, an
// empty bus, entity list and collision tree, three empty draw-stack heaps and
// the process-wide random generator at a fixed seed.
#pragma once

#include <cstdint>
#include <mutex>

#include "task/spawn.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"

inline void freshScene(std::int64_t seed) {
  static std::once_flag once;
  std::call_once(once, [] { task::Spawn(vorn::event::ResolvePending); });
  vorn::event::ResetBus();
  vorn::event::ResetEntities();
  vorn::collision::DefTree()->Clear();
  vorn::render::SetDrawStack(
      {vorn::render::NewHeap(false), vorn::render::NewHeap(false), vorn::render::NewHeap(false)});
  vorn::alg::Seed(seed);
}

// One logic frame: "EnterFrame" sent and every binding's answer awaited.
inline void frame() {
  vorn::event::CurrentBus()->TriggerBack("EnterFrame")->Recv();
}
