// The game's shared sound fonts by name.
//
// The game's first scene makes the manager with "def", "game" and "music";
// the level scenes later replace the filters of "game". Afterwards it is
// only read, from any task:
//
//   vorn::audio::Play(class_::SoundFonts()->Get("game"), "Explosion_3.wav");
//
// Null until the first scene sets it.
#pragma once

#include <memory>

#include "vorn/audio/audio.h"

namespace trelo::class_ {

std::shared_ptr<vorn::audio::FontManager> SoundFonts();
void SetSoundFonts(std::shared_ptr<vorn::audio::FontManager> m);

}  // namespace trelo::class_
