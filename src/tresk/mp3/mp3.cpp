#include "tresk/mp3/mp3.h"

#include <mpg123.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tresk::mp3 {

namespace {

struct Handle {
  mpg123_handle* h = nullptr;
  ~Handle() {
    if (h) {
      mpg123_close(h);
      mpg123_delete(h);
    }
  }
};

vorn::Error decoderError(mpg123_handle* h, int code) {
  return vorn::Error(std::string("mp3: ") +
                     (h && code == MPG123_ERR ? mpg123_strerror(h) : mpg123_plain_strerror(code)));
}

}  // namespace

vorn::Result<audio::Encoding> Decode(std::istream& in) {
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { mpg123_init(); });

  int code = MPG123_OK;
  Handle d;
  d.h = mpg123_new(nullptr, &code);
  if (!d.h) return std::unexpected(decoderError(nullptr, code));
  // MPG123_ADD_FLAGS keeps the default flags, gapless trimming among them.
  mpg123_param(d.h, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  mpg123_format_none(d.h);
  const long* rates = nullptr;
  std::size_t nRates = 0;
  mpg123_rates(&rates, &nRates);
  for (std::size_t i = 0; i < nRates; ++i) {
    mpg123_format(d.h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if ((code = mpg123_open_feed(d.h)) != MPG123_OK) return std::unexpected(decoderError(d.h, code));
  std::vector<unsigned char> input;
  for (char block[1 << 16]; in.read(block, sizeof block) || in.gcount() > 0;) {
    input.insert(input.end(), block, block + in.gcount());
  }
  // With the size known the decoder can estimate the length, so the output
  // is allocated once.
  mpg123_set_filesize(d.h, static_cast<off_t>(input.size()));

  audio::Encoding enc;
  enc.Channels = 2;
  enc.Bits = 16;
  bool formatKnown = false;
  // The input is fed in pieces as the decoder asks for them: handing it
  // the whole file at once makes it shift the rest of its input after
  // every frame.
  constexpr std::size_t kPiece = 1 << 14;
  constexpr std::size_t kMaxSamplesPerByte = 16;
  std::size_t fed = 0;
  for (;;) {
    off_t frameNum = 0;
    unsigned char* audio = nullptr;
    std::size_t done = 0;
    code = mpg123_decode_frame(d.h, &frameNum, &audio, &done);
    if (done > 0) enc.Data.insert(enc.Data.end(), audio, audio + done);
    if (code == MPG123_NEED_MORE) {
      if (fed == input.size()) break;
      const std::size_t n = std::min(kPiece, input.size() - fed);
      if ((code = mpg123_feed(d.h, input.data() + fed, n)) != MPG123_OK) {
        return std::unexpected(decoderError(d.h, code));
      }
      fed += n;
      continue;
    }
    if (code == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      int encoding = 0;
      mpg123_getformat(d.h, &rate, &channels, &encoding);
      enc.SampleRate = static_cast<std::uint32_t>(rate);
      formatKnown = true;
      // The length may come from a header that a damaged file overstates
      // (a Xing frame count), so the reservation never goes past what the
      // file's bytes can hold: no MPEG audio frame of a stated bitrate
      // gives more than 16 samples per byte.
      if (const off_t samples = mpg123_length(d.h); samples > 0) {
        const std::size_t plausible =
            std::min(static_cast<std::size_t>(samples), input.size() * kMaxSamplesPerByte);
        enc.Data.reserve(plausible * 4 + (1 << 16));
      }
      continue;
    }
    if (code == MPG123_OK) continue;
    if (code == MPG123_DONE) break;
    return std::unexpected(decoderError(d.h, code));
  }
  if (!formatKnown) return vorn::Fail("mp3: no MPEG audio frames found");
  return enc;
}

vorn::Result<std::shared_ptr<audio::FullAudio>> Load(std::istream& in) {
  auto enc = Decode(in);
  if (!enc) return std::unexpected(enc.error());
  return audio::EncodeBytes(std::move(*enc));
}

}  // namespace tresk::mp3
