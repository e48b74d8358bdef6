// Sound channels: hand-offs to which game code sends requests to play sound
// number i of the channel's list, optionally at a position. The channel's
// task plays at most one request per pause, drawn anew each time from a
// range of milliseconds. An active channel's senders wait until their
// request is taken; a plain channel drops what comes while it pauses. Both
// end at the clear-delays signal, after which sends fail at once.
//
//   auto ch = audio::DefChannel(intrange::NewLinear(150, 250), {"Step1.wav", "Step2.wav"});
//   if (ch) audio::Send(*ch, std::make_shared<audio::PosSignal>(1, x, y));
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dorva/intrange/intrange.h"
#include "task/chan.h"
#include "tresk/font/font.h"
#include "vorn/vornerr/error.h"

namespace vorn::audio {

// A request to a channel.
class ChannelSignal {
 public:
  virtual ~ChannelSignal() = default;
  // Which sound of the channel's list.
  virtual std::int64_t GetIndex() const = 0;
  // Whether the request carries a position, then x and y.
  virtual std::tuple<bool, double, double> GetPos() const = 0;
};

struct Signal : ChannelSignal {
  explicit Signal(std::int64_t index) : Index(index) {}
  std::int64_t Index;
  std::int64_t GetIndex() const override { return Index; }
  std::tuple<bool, double, double> GetPos() const override { return {false, 0, 0}; }
};

struct PosSignal : Signal {
  PosSignal(std::int64_t index, double x, double y) : Signal(index), X(x), Y(y) {}
  double X;
  double Y;
  std::tuple<bool, double, double> GetPos() const override { return {true, X, Y}; }
};

// A channel: unbuffered, so a request passes only when a task takes it.
// Closed once its tasks have ended.
using SoundChannel = task::Chan<std::shared_ptr<const ChannelSignal>>;

// Sends a request and waits until it is taken. Returns false at once for a
// missing (null) or ended channel, and for an empty (null) request, which is
// logged as an error.
bool Send(const std::shared_ptr<SoundChannel>& ch, std::shared_ptr<const ChannelSignal> signal);

// A channel whose senders wait until the channel's task takes their request,
// at most one pause when no other sender is ahead of them. Fails with
// "Zero input filenames" or "File not loaded" when fileNames are not all
// cached. A request for an index outside the list is logged and dropped.
Result<std::shared_ptr<SoundChannel>> GetActiveChannel(std::shared_ptr<tresk::font::Font> font,
                                                       std::shared_ptr<dorva::intrange::Range> freq,
                                                       const std::vector<std::string>& fileNames);
// Like GetActiveChannel, with a second task that takes and drops every
// request the channel's task is not waiting for: right after each pause the
// next request is dropped and the one after it played; senders never wait
// long.
Result<std::shared_ptr<SoundChannel>> GetChannel(std::shared_ptr<tresk::font::Font> font,
                                                 std::shared_ptr<dorva::intrange::Range> freq,
                                                 const std::vector<std::string>& fileNames);
// GetChannel with DefFont.
Result<std::shared_ptr<SoundChannel>> DefChannel(std::shared_ptr<dorva::intrange::Range> freq,
                                                 const std::vector<std::string>& fileNames);

}  // namespace vorn::audio
