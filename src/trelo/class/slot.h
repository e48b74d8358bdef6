// The process-wide slot holding the game's current T (its font managers):
// written by the first scene's task and read from every other one.
#pragma once

#include "task/shared_slot.h"

namespace trelo::class_ {

// Never destroyed, as tasks may still read it at exit.
template <class T>
task::SharedSlot<T>& processSlot() {
  static auto* s = new task::SharedSlot<T>;
  return *s;
}

}  // namespace trelo::class_
