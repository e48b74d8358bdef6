// Sound fonts: an ordered list of filters that every sound played through the
// font goes through, so a group of sounds shares one volume, loop setting or
// positional treatment.
//
//   auto game = font::New();
//   game->Filter({filter::Volume(0.6)});
//   font::Audio hit(game, sound);
//   hit.Play();              // plays a filtered copy; `sound` stays as it was
#pragma once

#include <memory>
#include <mutex>

#include "tresk/audio/audio.h"

namespace tresk::font {

class Font {
 public:
  // The filters now in force, applied in list order.
  std::shared_ptr<const audio::Filters> Filters() const {
    std::lock_guard lock(mu_);
    return filters_;
  }
  // Replaces the whole list; every later play through the font uses it.
  Font& Filter(audio::Filters filters) {
    auto next = std::make_shared<const audio::Filters>(std::move(filters));
    std::lock_guard lock(mu_);
    filters_.swap(next);
    return *this;
  }

 private:
  // Plays on other tasks read the list while it may be replaced.
  mutable std::mutex mu_;
  std::shared_ptr<const audio::Filters> filters_ = std::make_shared<const audio::Filters>();
};

// A font with no filters.
std::shared_ptr<Font> New();

// A sound bound to a font. Its data, format and copies are the sound's; Play
// plays a filtered copy, Stop stops the copy played last.
class Audio : public audio::FullAudio {
 public:
  Audio(std::shared_ptr<Font> font, std::shared_ptr<audio::FullAudio> sound)
      : font_(std::move(font)), sound_(std::move(sound)) {}

  const std::shared_ptr<Font>& GetFont() const { return font_; }
  const std::shared_ptr<audio::FullAudio>& Sound() const { return sound_; }

  vorn::Result<std::shared_ptr<audio::Audio>> Copy() override { return sound_->Copy(); }
  audio::Outcome Filter(const audio::Filters& filters) override { return sound_->Filter(filters); }
  std::shared_ptr<audio::Audio> MustCopy() override { return sound_->MustCopy(); }
  std::shared_ptr<audio::Audio> MustFilter(const audio::Filters& filters) override {
    return sound_->MustFilter(filters);
  }
  std::chrono::nanoseconds PlayLength() override { return sound_->PlayLength(); }
  std::uint16_t* GetBitDepth() override { return sound_->GetBitDepth(); }
  std::uint16_t* GetChannels() override { return sound_->GetChannels(); }
  std::vector<std::uint8_t>* GetData() override { return sound_->GetData(); }
  std::uint32_t* GetSampleRate() override { return sound_->GetSampleRate(); }
  bool* GetLoop() override { return sound_->GetLoop(); }

  // Copies the sound, runs the copy through the font's filters and plays it.
  // A failing copy or filter comes back on the hand-off and nothing plays.
  audio::PlayHandoff Play() override;
  // Stops the copy played last; none before the first play.
  std::optional<vorn::Error> Stop() override;

 private:
  std::shared_ptr<Font> font_;
  std::shared_ptr<audio::FullAudio> sound_;
  std::mutex stopMu_;
  std::shared_ptr<audio::Audio> toStop_;  // the copy played last
};

}  // namespace tresk::font
