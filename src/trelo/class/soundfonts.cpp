#include "trelo/class/soundfonts.h"

#include "task/shared_slot.h"

namespace trelo::class_ {

namespace {

// Written by the first scene's task and read from every other one; never
// destroyed, as sound tasks may still read it at exit.
task::SharedSlot<vorn::audio::FontManager>& slot() {
  static auto* s = new task::SharedSlot<vorn::audio::FontManager>;
  return *s;
}

}  // namespace

std::shared_ptr<vorn::audio::FontManager> SoundFonts() {
  return slot().load();
}
void SetSoundFonts(std::shared_ptr<vorn::audio::FontManager> m) {
  slot().store(std::move(m));
}

}  // namespace trelo::class_
