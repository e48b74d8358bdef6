// test-label: audio
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/audio/device.h"

namespace platform::audio {
namespace {

// SDL's "disk" driver writes the mixed output to a file: a played sound
// must arrive there.
TEST(SDLDevice, PlayedSoundReachesTheDiskDriverOutput) {
  // The process id keeps concurrent runs from writing the same file.
  const auto out = std::filesystem::temp_directory_path() /
                   ("vorn_disk_audio_" + std::to_string(::getpid()) + ".raw");
  // Removes any old file so that only this run's output is counted.
  std::filesystem::remove(out);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "1", 1);
  {
    auto dev = OpenDefault();
    ASSERT_TRUE(dev.has_value()) << dev.error().Text();
    WaveFormat f;
    f.Channels = 2;
    f.SamplesPerSec = 44100;
    f.BitsPerSample = 16;
    f.BlockAlign = 4;
    f.AvgBytesPerSec = 44100 * 4;
    // 4410 stereo frames at 44100 Hz last 0.1 s. Every sample is 0x1234 in little-endian bytes,
    // and because the format equals the device's, a single voice should reach the file unchanged.
    std::vector<std::uint8_t> data(4 * 4410);
    for (std::size_t i = 0; i < data.size(); i += 2) {
      data[i] = 0x34;
      data[i + 1] = 0x12;
    }
    auto buf = (*dev)->CreateSoundBuffer(f, 0, data);
    ASSERT_TRUE(buf.has_value());
    ASSERT_TRUE((*buf)->Play(0));
    // Waits up to 20 s for the buffer to play to its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((*buf)->Playing() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE((*buf)->Playing());
  }
  // The device went with its last reference at the end of the block above, before the file is
  // read.
  std::ifstream in(out, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
  std::size_t found = 0;
  // Counts sample-aligned byte pairs; with every sample of both sides matching, 2 * 4410 are
  // expected.
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    if (raw[i] == 0x34 && raw[i + 1] == 0x12) ++found;
  }
  EXPECT_EQ(found, 2u * 4410);
  std::filesystem::remove(out);
}

// With a driver that cannot open a device the layer falls back to "dummy".
TEST(SDLDevice, FallsBackToTheDummyDriver) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto dev = OpenDefault();
  ASSERT_TRUE(dev.has_value());
  EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
}

}  // namespace
}  // namespace platform::audio
