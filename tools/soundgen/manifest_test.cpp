// Checks the generated sound folder: every file the game ships, with the
// exact WAVE header, its channel count and its length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "audio.h"
#include "wav_fields_test.h"

namespace {

namespace fs = std::filesystem;

// Folder under test, set at build time by the SOUNDGEN_OUT macro.
const fs::path kOut = SOUNDGEN_OUT;

// One expected sound file: its name, its channel count and its expected length.
struct Entry {
  const char* name;
  int channels;
  double seconds;  // 0: a short sound, under three seconds
};

// The 45 rendered sounds; together with the library file and the music folder they make the 47
// top-level names checked below.
const Entry kSounds[] = {
    {"Bounce_1.wav", 1, 0},    {"Default.wav", 1, 0},     {"Explosion_1.wav", 1, 0},
    {"Explosion_2.wav", 1, 0}, {"Explosion_3.wav", 1, 0}, {"Footstep_1.wav", 1, 0},
    {"Footstep_2.wav", 1, 0},  {"Footstep_3.wav", 1, 0},  {"Footstep_4.wav", 1, 0},
    {"Footstep_5.wav", 1, 0},  {"Footstep_6.wav", 1, 0},  {"Footstep_7.wav", 1, 0},
    {"Footstep_8.wav", 1, 0},  {"Glass.wav", 1, 0},       {"Glass2.wav", 2, 0},
    {"Grunt2.wav", 1, 0},      {"Grunt3.wav", 1, 0},      {"Grunt4.wav", 1, 0},
    {"Grunt5.wav", 1, 0},      {"Grunt6.wav", 1, 0},      {"Gunshot_1.wav", 1, 0},
    {"Gunshot_2.wav", 1, 0},   {"Gunshot_3.wav", 1, 0},   {"Hit_1.wav", 1, 0},
    {"Hit_2.wav", 1, 0},       {"Knife_1.wav", 1, 0},     {"Nope_1.wav", 1, 0},
    {"Nope_2.wav", 1, 0},      {"Pickup_1.wav", 1, 0},    {"Powerdown_1.wav", 1, 0},
    {"Powerdown_2.wav", 1, 0}, {"Powerdown_3.wav", 1, 0}, {"Powerup_1.wav", 1, 0},
    {"Powerup_2.wav", 1, 0},   {"Powerup_3.wav", 1, 0},   {"Punch_1.wav", 1, 0},
    {"Wave_1.wav", 1, 0},      {"alert3.wav", 2, 37.0},   {"beep_1.wav", 2, 0},
    {"drums_1.wav", 2, 0},     {"drums_2.wav", 2, 0},     {"goon_1.wav", 2, 0},
    {"level3.wav", 2, 67.0},   {"music.wav", 1, 6.0},     {"noise_1.wav", 2, 0},
};

// The exact file names the music subfolder must hold.
const char* const kSongs[] = {"alert back.ceol", "alert1.ceol",  "blusey.ceol",
                              "blusey2.ceol",    "blusey3.ceol", "level1.ceol",
                              "level2.ceol",     "level3.ceol",  "workfile.ceol"};

// Collects bare file names, not paths; the set makes the comparison independent of directory
// order.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Manifest, FoldersHoldExactlyTheShippedFiles) {
  std::set<std::string> want = {"mervo_sfx_work.bfxrlibrary", "music"};
  for (const Entry& e : kSounds) want.insert(e.name);
  // Catches a duplicate name in kSounds, which the set would otherwise fold into one entry.
  ASSERT_EQ(want.size(), 47u);
  EXPECT_EQ(Listing(kOut), want);
  EXPECT_EQ(Listing(kOut / "music"), std::set<std::string>(std::begin(kSongs), std::end(kSongs)));
}

TEST(Manifest, EverySoundIsCanonicalSixteenBitPcm) {
  int stereo = 0;
  for (const Entry& e : kSounds) {
    SCOPED_TRACE(e.name);
    auto bytes = soundgen::ReadFile((kOut / e.name).string());
    ASSERT_TRUE(bytes.has_value());
    const std::string& w = *bytes;
    ASSERT_GE(w.size(), 44u);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    // The RIFF size counts everything after the 8-byte RIFF header.
    EXPECT_EQ(soundgen::U32At(w, 4), w.size() - 8);
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(soundgen::U32At(w, 16), 16u);
    EXPECT_EQ(soundgen::U16At(w, 20), 1u);
    EXPECT_EQ(soundgen::U16At(w, 22), static_cast<uint16_t>(e.channels));
    EXPECT_EQ(soundgen::U32At(w, 24), 44100u);
    // Byte rate is frames per second times 2 bytes times channels, e.g. 176400 for stereo.
    EXPECT_EQ(soundgen::U32At(w, 28), 44100u * 2 * e.channels);
    EXPECT_EQ(soundgen::U16At(w, 32), 2 * e.channels);
    EXPECT_EQ(soundgen::U16At(w, 34), 16u);
    EXPECT_EQ(w.substr(36, 4), "data");
    // The data chunk fills the rest of the file: no other chunk follows.
    EXPECT_EQ(soundgen::U32At(w, 40), w.size() - 44);
    // Length from the data size; e.g. a 37 s stereo file holds about 37 × 176400 = 6526800 bytes.
    const double seconds = static_cast<double>(soundgen::U32At(w, 40)) / (44100.0 * 2 * e.channels);
    if (e.seconds == 0) {
      EXPECT_LT(seconds, 3.0);
    } else {
      EXPECT_NEAR(seconds, e.seconds, 0.5);
    }
    // Also rejects files that are empty or nearly so.
    EXPECT_GT(seconds, 0.05);
    stereo += e.channels == 2;
  }
  // Matches the eight entries of kSounds that have 2 channels.
  EXPECT_EQ(stereo, 8);
}

}  // namespace
