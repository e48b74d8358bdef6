/*
 * Plays a font-bound sound by filtering a fresh copy with the font's current list, and records
 * that copy under a lock for Stop.
 */
#include "tresk/font/font.h"

namespace tresk::font {

std::shared_ptr<Font> New() {
  return std::make_shared<Font>();
}

audio::PlayHandoff Audio::Play() {
  auto copy = sound_->Copy();
  if (!copy) return audio::FailedPlay(copy.error());
  auto err = (*copy)->Filter(*font_->Filters()).Err;
  if (err) return audio::FailedPlay(*err);
  {
    // A failed copy or filter returns earlier, so toStop_ keeps the previous copy.
    std::lock_guard lock(stopMu_);
    toStop_ = *copy;
  }
  return (*copy)->Play();
}

std::optional<vorn::Error> Audio::Stop() {
  std::shared_ptr<audio::Audio> s;
  {
    std::lock_guard lock(stopMu_);
    s = toStop_;
  }
  if (!s) return std::nullopt;
  return s->Stop();
}

}  // namespace tresk::font
