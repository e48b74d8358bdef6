/*
 * Keeps loaded sounds in a process-wide map from bare file name to decoded data and plays them
 * through sound fonts. A reader-writer lock guards the map, so lookups can run while the batch
 * load is still writing. Load, BatchLoad, GetSound, GetSounds and Play all go through that map,
 * and a name is filed once and never removed. Audio wraps a font-bound sound with two position
 * cells. Each Play makes a fresh copy, runs the font's filters on it, copies it again and
 * remembers that last copy so Stop can reach it. FontManager is a separate mutex-guarded map from
 * name to font.
 */
#include "vorn/audio/audio.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "task/rwlock.h"
#include "tresk/mp3/mp3.h"
#include "tresk/wav/wav.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"

namespace vorn::audio {

namespace {

// The sound cache. The start-up batch load writes it while a scene may
// already be reading it, hence the lock.
// Never destroyed: sounds may still be looked up while the process exits.
task::RWLock& cacheMu = *new task::RWLock;
std::unordered_map<std::string, std::shared_ptr<Data>>& loaded =
    *new std::unordered_map<std::string, std::shared_ptr<Data>>;

// Takes a shared lock only, so many readers can look up at once. A miss gives null, which the
// callers below turn into NotLoadedError or, in Load, a fresh load.
std::shared_ptr<Data> cached(const std::string& name) {
  std::shared_lock lock(cacheMu);
  auto it = loaded.find(name);
  return it == loaded.end() ? nullptr : it->second;
}

// The last four characters lower-cased (the whole name when shorter).
std::string ending(const std::string& name) {
  // Lower-casing makes "Hit.WAV" count as ".wav". A name shorter than four characters, such as
  // "ab", comes back whole, and Load's error text then shows the whole name.
  std::string e = name.size() < 4 ? name : name.substr(name.size() - 4);
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

bool playable(const std::string& name) {
  const std::string e = ending(name);
  return e == ".wav" || e == ".mp3";
}

}  // namespace

// Never destroyed: sounds may still play through it while the process exits.
const std::shared_ptr<font::Font>& DefFont = *new std::shared_ptr<font::Font>(font::New());

// The font and the sound are first bound into a font::Audio. The cells are kept as given, so
// anyone holding the same cells moves the sound by storing into them.
std::shared_ptr<Audio> New(std::shared_ptr<font::Font> font, std::shared_ptr<Data> sound,
                           physics::Cell x, physics::Cell y) {
  return std::make_shared<Audio>(std::make_shared<font::Audio>(std::move(font), std::move(sound)),
                                 std::move(x), std::move(y));
}

// The cells are read under mu_ because SetPos may replace them from another task.
physics::Cell Audio::GetX() {
  std::lock_guard lock(mu_);
  return x_;
}

physics::Cell Audio::GetY() {
  std::lock_guard lock(mu_);
  return y_;
}

void Audio::SetPos(physics::Cell x, physics::Cell y) {
  std::lock_guard lock(mu_);
  x_ = std::move(x);
  y_ = std::move(y);
}

// Copies only the bound sound's bytes; the font and both cells are shared with the original, so
// the copy follows the same position. A copy that is not full audio data fails with Fail.
Result<std::shared_ptr<Audio>> Audio::copy() {
  auto c = bound_->Sound()->Copy();
  if (!c) return std::unexpected(c.error());
  auto full = std::dynamic_pointer_cast<Data>(*c);
  if (!full) return Fail("Copied sound has no data");
  return New(GetFont(), std::move(full), GetX(), GetY());
}

Result<std::shared_ptr<tresk::audio::Audio>> Audio::Copy() {
  auto c = copy();
  if (!c) return std::unexpected(c.error());
  return std::shared_ptr<tresk::audio::Audio>(*c);
}

std::shared_ptr<tresk::audio::Audio> Audio::MustCopy() {
  auto c = Copy();
  return c ? *c : nullptr;
}

// Starts from this object, so the object must be owned by a shared_ptr, as New arranges. Each
// filter receives the previous filter's result. A failing filter does not stop the chain: its
// error is merged into combined, and the last sound is still returned.
tresk::audio::Outcome Audio::Filter(const tresk::audio::Filters& filters) {
  std::shared_ptr<tresk::audio::Audio> current = shared_from_this();
  std::optional<Error> combined;
  for (const auto& f : filters) {
    auto [next, err] = f->Apply(current);
    current = std::move(next);
    if (err) tresk::audio::CombineError(combined, *err);
  }
  return {current, combined};
}

std::shared_ptr<tresk::audio::Audio> Audio::MustFilter(const tresk::audio::Filters& filters) {
  return Filter(filters).Sound;
}

// Works on a copy filtered with the font's filters as they stand at this call, so the cached data
// is never touched.
tresk::audio::PlayHandoff Audio::Play() {
  auto mine = copy();
  if (!mine) return tresk::audio::FailedPlay(mine.error());
  if (auto err = (*mine)->Filter(*GetFont()->Filters()).Err) {
    return tresk::audio::FailedPlay(*err);
  }
  // The filtered bytes go into a buffer of their own; the first copy is
  // released when this call returns, the second once it has played and is
  // no longer the one to stop.
  auto second = (*mine)->bound_->Sound()->Copy();
  if (!second) return tresk::audio::FailedPlay(second.error());
  {
    std::lock_guard lock(mu_);
    // Recorded before playing, so a Stop that arrives while the play starts already finds this
    // copy. The copy recorded by an earlier Play is dropped here and can no longer be stopped
    // through this Audio.
    toStop_ = *second;
  }
  return (*second)->Play();
}

std::optional<Error> Audio::Stop() {
  std::shared_ptr<tresk::audio::Audio> s;
  {
    std::lock_guard lock(mu_);
    s = toStop_;
  }
  // Nothing has played yet, so there is nothing to stop and no error.
  if (!s) return std::nullopt;
  // Called outside mu_, so a slow stop does not hold up position reads or a new Play.
  return s->Stop();
}

Result<std::shared_ptr<Data>> Load(const std::string& directory, const std::string& filename) {
  dlog::Verb("Loading", directory, filename);
  // The cache is checked by filename alone, before directory is used. A second Load of the same
  // name from any folder returns the first sound without opening a file.
  if (auto s = cached(filename)) return s;
  // The file is opened before its ending is checked, so a missing file reports the open failure
  // even when its ending is unsupported.
  auto file = fileutil::Open((std::filesystem::path(directory) / filename).string());
  if (!file) return std::unexpected(file.error());
  const std::string e = ending(filename);
  // Stays a failure unless the ending matches; for example, "notes.txt" gives "Unsupported file
  // ending .txt".
  Result<std::shared_ptr<Data>> sound = Fail("Unsupported file ending " + e);
  if (e == ".mp3") {
    sound = tresk::mp3::Load(**file);
  } else if (e == ".wav") {
    sound = tresk::wav::Load(**file);
  }
  (*file)->Close();
  if (!sound) return sound;
  std::unique_lock lock(cacheMu);
  // Two loads of one name at once: the first filed stays.
  return loaded.try_emplace(filename, std::move(*sound)).first->second;
}

std::optional<Error> BatchLoad(const std::string& baseFolder) {
  auto entries = fileutil::ReadDir(baseFolder);
  if (!entries) {
    dlog::Error(entries.error());
    return entries.error();
  }
  for (const auto& entry : *entries) {
    // Folders are skipped even when their name has a playable ending, such as "sub.wav".
    if (entry.IsDir()) continue;
    const std::string& name = entry.Name();
    dlog::Verb{name};
    if (!playable(name)) {
      dlog::Error("Unsupported file ending for batchLoad: ", name);
      continue;
    }
    dlog::Verb("loading file ", name);
    // The first failure ends the batch: files loaded before it stay cached, and files after it are
    // not loaded.
    if (auto s = Load(baseFolder, name); !s) {
      dlog::Error(fmt::format("{}: {}", name, s.error().Text()));
      return s.error();
    }
  }
  dlog::Verb("Loading complete");
  return std::nullopt;
}

Result<std::vector<std::shared_ptr<Data>>> GetSounds(const std::vector<std::string>& fileNames) {
  // Names are checked in order, and the first one not cached fails the whole call. A name given
  // twice appears twice in the result.
  if (fileNames.empty()) return Fail("Zero input filenames");
  std::vector<std::shared_ptr<Data>> out;
  out.reserve(fileNames.size());
  for (const auto& name : fileNames) {
    auto s = cached(name);
    if (!s) return std::unexpected(vornerr::NotLoadedError());
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::shared_ptr<Data>> GetSound(const std::string& fileName) {
  auto s = cached(fileName);
  if (!s) return std::unexpected(vornerr::NotLoadedError());
  return s;
}

std::optional<Error> Play(const std::shared_ptr<font::Font>& font, const std::string& filename) {
  auto s = cached(filename);
  if (!s) {
    dlog::Error{vornerr::NotLoadedError()};
    return vornerr::NotLoadedError();
  }
  // No position is given, and the hand-off returned by Play is dropped, so the caller learns
  // neither when the sound ends nor whether the play failed.
  New(font, std::move(s))->Play();
  return std::nullopt;
}

std::optional<Error> DefPlay(const std::string& filename) {
  return Play(DefFont, filename);
}

// Read under mu_ because NewFont may file fonts from other tasks.
std::shared_ptr<font::Font> FontManager::Get(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = fonts_.find(name);
  return it == fonts_.end() ? nullptr : it->second;
}

void FontManager::NewFont(const std::string& name, std::shared_ptr<font::Font> font) {
  std::lock_guard lock(mu_);
  fonts_[name] = std::move(font);
}

std::shared_ptr<FontManager> NewSoundFontManager() {
  auto m = std::make_shared<FontManager>();
  // This "def" font can later be replaced through NewFont like any other.
  m->NewFont("def", font::New());
  return m;
}

}  // namespace vorn::audio
