// WAV files in the canonical 44-byte RIFF WAVE layout: the header is read
// field by field at fixed offsets (tags are not checked), then the sample
// data whose length the header states.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "tresk/audio/audio.h"
#include "vorn/vornerr/error.h"

namespace tresk::wav {

struct Data {
  std::array<std::uint8_t, 4> bChunkID{};
  std::uint32_t ChunkSize = 0;
  std::array<std::uint8_t, 4> bFormat{};
  std::array<std::uint8_t, 4> bSubchunk1ID{};
  std::uint32_t Subchunk1Size = 0;
  std::uint16_t AudioFormat = 0;
  std::uint16_t NumChannels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t ByteRate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  std::array<std::uint8_t, 4> bSubchunk2ID{};
  std::uint32_t Subchunk2Size = 0;
  std::vector<std::uint8_t> Data;
};

// Reads the header and the sample data. A stream that ends before the first
// field fails with "EOF", one that ends later (header or data) with
// "unexpected EOF"; the data is all or nothing. The stated data length is
// not trusted: a stream holding fewer bytes fails without reserving more
// memory than the bytes present.
vorn::Result<Data> Read(std::istream& in);

// Read, then a playable sound of the data (loop flag off).
vorn::Result<std::shared_ptr<audio::FullAudio>> Load(std::istream& in);

}  // namespace tresk::wav
