#include "tresk/wav/wav.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tresk::wav {

namespace {

// Reads into p exactly n bytes; `first` marks the stream's first read.
vorn::Result<void> readFull(std::istream& in, void* p, std::size_t n, bool first = false) {
  in.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got == n) return {};
  return vorn::Fail(first && got == 0 ? "EOF" : "unexpected EOF");
}

// The bytes between the stream's position and its end, when the stream can
// seek; the position is left where it was.
std::optional<std::size_t> bytesLeft(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) return std::nullopt;
  const std::istream::pos_type end = in.seekg(0, std::ios::end).tellg();
  in.clear();
  in.seekg(here);
  if (!in || end == std::istream::pos_type(-1) || end < here) return std::nullopt;
  return static_cast<std::size_t>(end - here);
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
  // The stated length is not trusted. When the stream can tell how many bytes
  // it still holds, a length beyond them fails before anything is set aside
  // and the data is read in one go; otherwise the data grows with the bytes
  // actually read, through a small buffer, so a forged length never makes
  // the reader claim or clear memory for bytes that are not there.
  const std::size_t stated = d.Subchunk2Size;
  if (const std::optional<std::size_t> left = bytesLeft(in)) {
    if (*left < stated) return vorn::Fail("unexpected EOF");
    d.Data.resize(stated);
    if (auto rr = readFull(in, d.Data.data(), stated); !rr) return std::unexpected(rr.error());
    return d;
  }
  std::array<std::uint8_t, 64 * 1024> buf;
  for (std::size_t left = stated; left > 0;) {
    const std::size_t n = std::min(left, buf.size());
    if (auto rr = readFull(in, buf.data(), n); !rr) return std::unexpected(rr.error());
    d.Data.insert(d.Data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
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
