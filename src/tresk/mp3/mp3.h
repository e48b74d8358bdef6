// MP3 files, decoded by libmpg123 into 16-bit stereo PCM (mono streams are
// heard on both sides; encoder delay and padding are trimmed).
#pragma once

#include <istream>
#include <memory>

#include "tresk/audio/audio.h"
#include "vorn/vornerr/error.h"

namespace tresk::mp3 {

// Decodes the whole stream; a stream without MP3 frames, or one the decoder
// fails on, gives the decoder's failure. The stream is not closed.
vorn::Result<std::shared_ptr<audio::FullAudio>> Load(std::istream& in);

// The decoding alone: 16-bit little-endian stereo frames and their rate.
vorn::Result<audio::Encoding> Decode(std::istream& in);

}  // namespace tresk::mp3
