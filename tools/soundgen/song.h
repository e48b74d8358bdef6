// Songs of the game's own tracker format (".ceol"): plain text of integers
// separated by commas (line breaks are free). In order:
//
//   header (10): version (1), samples per step, steps per bar, channels (1/2),
//                loop (1: the end wraps seamlessly into the start), volume %,
//                echo delay in steps (0: none), echo feedback %, echo level %,
//                reverb level %
//   instrument count, then per instrument (12): wave, attack ms, decay ms,
//                sustain %, release ms, volume %, pan (-100..100), low-pass
//                cutoff Hz (0: open), resonance (Q x 100), detune cents (a
//                second voice that far above: chorus), vibrato depth cents,
//                vibrato rate (Hz x 100)
//   pattern count, then per pattern: instrument, note count, then per note
//                step (0 .. steps per bar - 1), pitch (MIDI number), length in
//                steps, velocity %
//   bar count, tracks per bar, then per bar one pattern index per track
//                (-1: nothing)
//
// Waves: 0 sine, 1 square, 2 saw, 3 triangle, 4 noise, 5 kick drum,
// 6 snare drum, 7 hi-hat (the drums take their pitch from the note),
// 8 electric piano (FM), 9 pulse (duty 1/4).
#pragma once

#include <string_view>
#include <vector>

#include "audio.h"
#include "vorn/vornerr/error.h"

namespace soundgen {

struct Instrument {
  int wave = 0;
  int attack = 5, decay = 100, sustain = 50, release = 100;
  int volume = 100, pan = 0, cutoff = 0, resonance = 71;
  int detune = 0, vibratoDepth = 0, vibratoRate = 500;
};

struct Note {
  int step = 0, pitch = 60, length = 1, velocity = 100;
};

struct Pattern {
  int instrument = 0;
  std::vector<Note> notes;
};

struct Song {
  int stepSamples = 5512;
  int stepsPerBar = 16;
  int channels = 2;
  bool loop = true;
  int volume = 80;
  int echoSteps = 0, echoFeedback = 0, echoLevel = 0;
  int reverb = 0;
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns;
  int tracks = 0;
  std::vector<std::vector<int>> bars;  // bars[b][track] = pattern index or -1

  // Frames of one pass through the song.
  size_t Frames() const;
};

vorn::Result<Song> ParseSong(std::string_view text);

// Renders one pass of the song. A looping song's note and effect tails wrap
// around into its start, so playing the result over and over has no seam.
Audio RenderSong(const Song& song);

}  // namespace soundgen
