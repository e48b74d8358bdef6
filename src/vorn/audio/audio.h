// The engine's sounds: a process-wide cache of the sound files of the audio
// folder, keyed by bare file name, and playback through a sound font,
// optionally at a position given by two shared coordinate cells.
//
//   audio::BatchLoad("assets/audio/");           // at start-up
//   audio::DefPlay("Hit.wav");                   // no filters
//   auto s = audio::New(fonts->Get("game"), *audio::GetSound("Hit.wav"),
//                       pos.Xp(), pos.Yp());     // follows pos
//   s->Play();
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tresk/audio/audio.h"
#include "tresk/audio/filter/supports/supports.h"
#include "tresk/font/font.h"
#include "vorn/physics/vector.h"
#include "vorn/vornerr/error.h"

namespace vorn::audio {

namespace font = tresk::font;

// A loaded sound as the cache keeps it.
using Data = tresk::audio::FullAudio;

// A sound that the positional filter can treat: its data and format, and the
// cells of its position (null when not given).
class SupportsPos : public virtual tresk::audio::filter::supports::Encoding {
 public:
  virtual physics::Cell GetX() = 0;
  virtual physics::Cell GetY() = 0;
};

// The font without filters of DefPlay and DefChannel.
extern const std::shared_ptr<font::Font>& DefFont;

// The engine's playable sound: a cached sound bound to a font, with an
// optional position.
class Audio final : public tresk::audio::FullAudio, public SupportsPos {
 public:
  Audio(std::shared_ptr<font::Audio> bound, physics::Cell x, physics::Cell y)
      : bound_(std::move(bound)), x_(std::move(x)), y_(std::move(y)) {}

  // Plays a copy filtered by the font's current filters. The play's outcome
  // (or the copy's or a filter's failure) comes on the hand-off.
  tresk::audio::PlayHandoff Play() override;
  // Stops the copy played last; none before the first play.
  std::optional<Error> Stop() override;
  // A new Audio over a copy of the bytes, with the same font and cells.
  Result<std::shared_ptr<tresk::audio::Audio>> Copy() override;
  std::shared_ptr<tresk::audio::Audio> MustCopy() override;
  // Applies the filters in order and combines their failures; the bytes
  // are not encoded again.
  tresk::audio::Outcome Filter(const tresk::audio::Filters& filters) override;
  std::shared_ptr<tresk::audio::Audio> MustFilter(const tresk::audio::Filters& filters) override;

  std::chrono::nanoseconds PlayLength() override { return bound_->PlayLength(); }
  std::uint16_t* GetBitDepth() override { return bound_->GetBitDepth(); }
  std::uint16_t* GetChannels() override { return bound_->GetChannels(); }
  std::vector<std::uint8_t>* GetData() override { return bound_->GetData(); }
  std::uint32_t* GetSampleRate() override { return bound_->GetSampleRate(); }
  bool* GetLoop() override { return bound_->GetLoop(); }
  physics::Cell GetX() override;
  physics::Cell GetY() override;
  // Moves the sound to new cells (sound channels do, for positioned requests).
  void SetPos(physics::Cell x, physics::Cell y);

  const std::shared_ptr<font::Font>& GetFont() const { return bound_->GetFont(); }

 private:
  Result<std::shared_ptr<Audio>> copy();

  std::shared_ptr<font::Audio> bound_;
  std::mutex mu_;  // plays, stops and channels reach these from several tasks
  physics::Cell x_;
  physics::Cell y_;
  std::shared_ptr<tresk::audio::Audio> toStop_;  // the copy played last
};

// A sound bound to font, at the cells x and y when given.
std::shared_ptr<Audio> New(std::shared_ptr<font::Font> font, std::shared_ptr<Data> sound,
                           physics::Cell x = nullptr, physics::Cell y = nullptr);

// The cached sound filed under filename, or the file directory/filename
// loaded (".wav" or ".mp3", any case) and filed. A name that is cached is
// never opened again, whatever the directory.
Result<std::shared_ptr<Data>> Load(const std::string& directory, const std::string& filename);
// Loads every ".wav" and ".mp3" file directly in baseFolder; other files are
// logged and skipped, folders skipped. Stops at the first load that fails.
std::optional<Error> BatchLoad(const std::string& baseFolder);
// The cached sounds in the order named: "Zero input filenames" for none,
// NotLoadedError when one is not cached.
Result<std::vector<std::shared_ptr<Data>>> GetSounds(const std::vector<std::string>& fileNames);
Result<std::shared_ptr<Data>> GetSound(const std::string& fileName);
// Plays a cached sound through font; NotLoadedError (also logged) when it
// is not cached. The play's outcome is not waited for.
std::optional<Error> Play(const std::shared_ptr<font::Font>& font, const std::string& filename);
std::optional<Error> DefPlay(const std::string& filename);

// The sound fonts of a program by name.
class FontManager {
 public:
  // The font filed under name, or null.
  std::shared_ptr<font::Font> Get(const std::string& name);
  // Files font under name, replacing any font filed there.
  void NewFont(const std::string& name, std::shared_ptr<font::Font> font);

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<font::Font>> fonts_;
};

// A manager holding one empty font under "def".
std::shared_ptr<FontManager> NewSoundFontManager();

}  // namespace vorn::audio
