/*
 * Keeps the process-wide sound font manager in the slot for its type; SoundFonts returns null
 * until SetSoundFonts stores one.
 */
#include "trelo/class/soundfonts.h"

#include "trelo/class/slot.h"

namespace trelo::class_ {

std::shared_ptr<vorn::audio::FontManager> SoundFonts() {
  return processSlot<vorn::audio::FontManager>().load();
}
// Each call replaces the shared manager.
void SetSoundFonts(std::shared_ptr<vorn::audio::FontManager> m) {
  processSlot<vorn::audio::FontManager>().store(std::move(m));
}

}  // namespace trelo::class_
