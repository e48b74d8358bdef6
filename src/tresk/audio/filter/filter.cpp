/*
 * Implements the filters that change a sound's PCM bytes or its loop flag. Encoding and Loop wrap
 * a callback and pass it the sound's getters after a dynamic_cast, or return an Unsupported error
 * when the sound lacks them. Volume goes through sampleModifier, which rescales the 16-bit samples
 * with the manip helpers. VolumeBalance and centre mix each stereo frame down to one value, and
 * Pan chooses between them by the sign of its factor. AssertStereo rebuilds the byte list with
 * each sample written twice.
 */
#include "tresk/audio/filter/filter.h"

#include <cmath>
#include <cstring>

#include "tresk/audio/manip/manip.h"

namespace tresk::audio::filter {

namespace {

// Walks the samples of a 16-bit sound from sample `init` in steps of `inc`
// samples (of all channels together) and replaces each by fn of it.
template <class Fn>
std::shared_ptr<Encoding> sampleModifier(std::size_t init, std::size_t inc, Fn fn) {
  // Captures by value, so the filter can run long after this call has returned.
  return std::make_shared<Encoding>([init, inc, fn](supports::Encoding& e) {
    // Sounds of any other depth pass through unchanged.
    if (*e.GetBitDepth() != 16) return;
    auto& data = *e.GetData();
    // Offsets are in bytes, two per sample. The condition pos + 1 < size skips an odd trailing
    // byte.
    for (std::size_t pos = 2 * init; pos + 1 < data.size(); pos += 2 * inc) {
      // Example: 0.6 × 1001 = 600.6 becomes 601, and 0.5 × -3 = -1.5 becomes -2.
      manip::SetInt16(data, pos, manip::RoundHalfAway(fn(manip::GetInt16(data, pos))));
    }
  });
}

// The signed little-endian sample of `depth` bytes (2 to 4) at p.
std::int64_t readSigned(const std::uint8_t* p, std::size_t depth) {
  // Assembles the little-endian bytes, then moves the top byte to bit 63 so that the shift back
  // copies the sign. At depth 3, the bytes FF FF FF read as -1.
  std::uint64_t u = 0;
  for (std::size_t i = 0; i < depth; ++i) u |= std::uint64_t{p[i]} << (8 * i);
  const unsigned shift = 64 - 8 * depth;
  return static_cast<std::int64_t>(u << shift) >> shift;
}

void writeSigned(std::uint8_t* p, std::size_t depth, std::int64_t v) {
  // Writes the low depth bytes of the two's-complement value, least significant byte first.
  const auto u = static_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < depth; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Pan(0): each stereo frame's samples replaced by their mean (rounded down).
// 8-bit PCM is unsigned, so its bytes average directly.
void centre(supports::Encoding& e) {
  if (*e.GetChannels() != 2) return;
  const std::size_t depth = *e.GetBitDepth() / 8;
  // A depth of 0 would never advance pos, and more than 4 bytes would not fit readSigned's shift.
  if (depth == 0 || depth > 4) return;
  auto& data = *e.GetData();
  // A trailing partial frame is left alone.
  for (std::size_t pos = 0; pos + 2 * depth <= data.size(); pos += 2 * depth) {
    std::uint8_t* l = data.data() + pos;
    std::uint8_t* r = l + depth;
    if (depth == 1) {
      *l = *r = static_cast<std::uint8_t>((unsigned{*l} + *r) / 2);
      continue;
    }
    // The shift rounds down: -1 and 1 give 0, 10 and 20 give 15, and -3 and 0 give -2.
    const std::int64_t mix = (readSigned(l, depth) + readSigned(r, depth)) >> 1;
    writeSigned(l, depth, mix);
    writeSigned(r, depth, mix);
  }
}

}  // namespace

Outcome Encoding::Apply(std::shared_ptr<Audio> sound) {
  auto* e = dynamic_cast<supports::Encoding*>(sound.get());
  // The sound goes back unchanged with the error, so a filter chain can go on.
  if (!e) return {std::move(sound), supports::Unsupported({"Encoding"}).Error()};
  fn_(*e);
  return {std::move(sound), std::nullopt};
}

Outcome Loop::Apply(std::shared_ptr<Audio> sound) {
  auto* l = dynamic_cast<supports::Loop*>(sound.get());
  if (!l) return {std::move(sound), supports::Unsupported({"Loop"}).Error()};
  // The callback gets the flag's address and sets it in place.
  fn_(l->GetLoop());
  return {std::move(sound), std::nullopt};
}

std::shared_ptr<Encoding> Volume(double mult) {
  return sampleModifier(0, 1, [mult](double v) { return v * mult; });
}

std::shared_ptr<Encoding> VolumeBalance(double lMult, double rMult) {
  return std::make_shared<Encoding>([lMult, rMult](supports::Encoding& e) {
    // Needs exactly two channels of two-byte samples; anything else is left alone.
    if (*e.GetChannels() != 2 || *e.GetBitDepth() / 8 != 2) return;
    auto& data = *e.GetData();
    // Steps one four-byte frame at a time and drops a trailing partial frame.
    for (std::size_t pos = 0; pos + 4 <= data.size(); pos += 4) {
      // The mean of the signed sample values; averaging their bytes apart
      // would turn -1 and +1 into +32640.
      const std::int32_t mix =
          (std::int32_t{manip::GetInt16(data, pos)} + manip::GetInt16(data, pos + 2)) >> 1;
      manip::SetInt16(data, pos, manip::RoundHalfAway(lMult * mix));
      manip::SetInt16(data, pos + 2, manip::RoundHalfAway(rMult * mix));
    }
  });
}

std::shared_ptr<Encoding> Pan(double f) {
  // Example: Pan(0.25) is VolumeBalance(0.75, 1). NaN fails both comparisons and reaches centre.
  if (f > 0) return VolumeBalance(1 - f, 1);
  if (f < 0) return VolumeBalance(1, 1 + f);
  return std::make_shared<Encoding>(centre);
}

std::shared_ptr<Encoding> AssertStereo() {
  return std::make_shared<Encoding>([](supports::Encoding& e) {
    // Any sound with more than one channel is kept. Both 0 and 1 channels are handled as mono.
    if (*e.GetChannels() > 1) return;
    const std::size_t depth = *e.GetBitDepth() / 8;
    if (depth == 0) return;
    auto& data = *e.GetData();
    std::vector<std::uint8_t> out(2 * data.size());
    // A trailing partial sample is written twice as well: bytes 1, 2, 3 at depth 2 give 1, 2, 1,
    // 2, 3, 3.
    for (std::size_t pos = 0; pos < data.size(); pos += depth) {
      const std::size_t n = std::min(depth, data.size() - pos);
      std::memcpy(out.data() + 2 * pos, data.data() + pos, n);
      std::memcpy(out.data() + 2 * pos + n, data.data() + pos, n);
    }
    *e.GetChannels() = 2;
    data = std::move(out);
  });
}

std::shared_ptr<Loop> LoopOn() {
  // Only switches looping on; there is no filter here that clears it.
  return std::make_shared<Loop>([](bool* loop) { *loop = true; });
}

}  // namespace tresk::audio::filter
