/*
 * Keeps the process-wide text font manager in the slot for its type; Fonts returns null before the
 * first SetFonts.
 */
#include "trelo/class/fonts.h"

#include "trelo/class/slot.h"

namespace trelo::class_ {

std::shared_ptr<vorn::render::FontManager> Fonts() {
  return processSlot<vorn::render::FontManager>().load();
}
// Each call replaces the manager every later Fonts call returns.
void SetFonts(std::shared_ptr<vorn::render::FontManager> m) {
  processSlot<vorn::render::FontManager>().store(std::move(m));
}

}  // namespace trelo::class_
