#include "trelo/class/fonts.h"

#include "task/shared_slot.h"

namespace trelo::class_ {

namespace {

// Written by the first scene's task and read from every other one; never
// destroyed, as tasks may still read it at exit.
task::SharedSlot<vorn::render::FontManager>& slot() {
  static auto* s = new task::SharedSlot<vorn::render::FontManager>;
  return *s;
}

}  // namespace

std::shared_ptr<vorn::render::FontManager> Fonts() {
  return slot().load();
}
void SetFonts(std::shared_ptr<vorn::render::FontManager> m) {
  slot().store(std::move(m));
}

}  // namespace trelo::class_
