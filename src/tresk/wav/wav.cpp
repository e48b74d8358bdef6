#include "tresk/wav/wav.h"

#include <algorithm>

namespace tresk::wav {

namespace {

// Reads into p exactly n bytes; `first` marks the stream's first read.
vorn::Result<void> readFull(std::istream& in, void* p, std::size_t n, bool first = false) {
  in.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got == n) return {};
  return vorn::Fail(first && got == 0 ? "EOF" : "unexpected EOF");
}

template <class T>
vorn::Result<void> readLE(std::istream& in, T& v) {
  std::uint8_t b[sizeof(T)];
  if (auto r = readFull(in, b, sizeof(T)); !r) return r;
  v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(T{b[i]} << (8 * i));
  return {};
}

}  // namespace

vorn::Result<Data> Read(std::istream& in) {
  Data d;
  vorn::Result<void> r = readFull(in, d.bChunkID.data(), 4, true);
  if (r) r = readLE(in, d.ChunkSize);
  if (r) r = readFull(in, d.bFormat.data(), 4);
  if (r) r = readFull(in, d.bSubchunk1ID.data(), 4);
  if (r) r = readLE(in, d.Subchunk1Size);
  if (r) r = readLE(in, d.AudioFormat);
  if (r) r = readLE(in, d.NumChannels);
  if (r) r = readLE(in, d.SampleRate);
  if (r) r = readLE(in, d.ByteRate);
  if (r) r = readLE(in, d.BlockAlign);
  if (r) r = readLE(in, d.BitsPerSample);
  if (r) r = readFull(in, d.bSubchunk2ID.data(), 4);
  if (r) r = readLE(in, d.Subchunk2Size);
  if (!r) return std::unexpected(r.error());
  // Grow with the bytes actually read, so a forged length cannot claim
  // gigabytes up front.
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t left = d.Subchunk2Size;
  while (left > 0) {
    const std::size_t n = std::min(left, kChunk);
    const std::size_t at = d.Data.size();
    d.Data.resize(at + n);
    if (auto rr = readFull(in, d.Data.data() + at, n); !rr) return std::unexpected(rr.error());
    left -= n;
  }
  return d;
}

vorn::Result<std::shared_ptr<audio::FullAudio>> Load(std::istream& in) {
  auto d = Read(in);
  if (!d) return std::unexpected(d.error());
  audio::Encoding enc;
  enc.SampleRate = d->SampleRate;
  enc.Channels = d->NumChannels;
  enc.Bits = d->BitsPerSample;
  enc.Loop = false;
  enc.Data = std::move(d->Data);
  return audio::EncodeBytes(std::move(enc));
}

}  // namespace tresk::wav
