/*
 * Builds sound channels whose tasks pace and play requests. makeChannel loads the named sounds,
 * wraps each with the font, and starts runChannel, which alternates between a pause of
 * freq->Poll() milliseconds and taking one request. GetChannel adds runDrainer to take whatever
 * arrives while runChannel pauses. Both tasks stop on the clear-delays signal, and the last of
 * them to end closes the channel.
 */
#include "vorn/audio/channel.h"

#include <atomic>
#include <chrono>

#include "task/select.h"
#include "task/spawn.h"
#include "vorn/audio/audio.h"
#include "vorn/dlog/dlog.h"
#include "vorn/physics/vector.h"
#include "vorn/timing/timing.h"

namespace vorn::audio {

namespace {

// What a channel's tasks share. The sounds are touched only by the
// channel's task.
struct ChannelState {
  std::shared_ptr<SoundChannel> ch;
  std::shared_ptr<dorva::intrange::Range> freq;
  std::vector<std::shared_ptr<Audio>> sounds;
  // Tasks still running; the last one to end closes the channel so that
  // no sender is left waiting.
  std::atomic<int> running{0};

  // fetch_sub returns the value before the decrement, so only the task that moves the count from 1
  // to 0 closes the channel; with two tasks, the first to end leaves it open for the other.
  void taskEnded() {
    if (running.fetch_sub(1) == 1) ch->Close();
  }
};

// Waits for a request or the clear signal; false when cleared (or the
// channel closed). A request is handed to req; it may be empty when someone
// sent one on the channel directly, bypassing Send.
bool nextRequest(SoundChannel& ch, std::shared_ptr<const ChannelSignal>& req) {
  bool got = false;
  task::Select()
      .Recv<std::shared_ptr<const ChannelSignal>>(ch,
                                                  [&](auto v) {
                                                    // An empty value means the channel has closed, so
                                                    // got stays false and the caller's loop ends.
                                                    if (!v) return;
                                                    req = std::move(*v);
                                                    got = true;
                                                  })
      .Clear(timing::ClearDelayCh)
      .Wait();
  return got;
}

void runChannel(const std::shared_ptr<ChannelState>& st) {
  for (;;) {
    // The pause is drawn anew each round, and the clear signal is watched during it so that a long
    // pause cannot hold the task past shutdown.
    const auto pause = std::chrono::milliseconds(st->freq->Poll());
    bool cleared = false;
    task::Select().Clear(timing::ClearDelayCh, [&] { cleared = true; }).Timeout(pause).Wait();
    if (cleared) break;
    std::shared_ptr<const ChannelSignal> req;
    if (!nextRequest(*st->ch, req)) break;
    // Send refuses null requests, so one only comes from a direct send on the channel; it is
    // skipped and the loop pauses again.
    if (!req) continue;
    const std::int64_t i = req->GetIndex();
    // With two sounds, indexes 0 and 1 play; -1 or 2 are logged and dropped, still costing that
    // round's pause.
    if (i < 0 || i >= static_cast<std::int64_t>(st->sounds.size())) {
      dlog::Warn("Sound channel index out of range:", i);
      continue;
    }
    const auto& sound = st->sounds[static_cast<std::size_t>(i)];
    // SetPos is called only when the request carries a position, so a plain Signal leaves the
    // sound where an earlier request put it.
    if (auto [has, x, y] = req->GetPos(); has)
      sound->SetPos(physics::NewCell(x), physics::NewCell(y));
    sound->Play();
  }
  st->taskEnded();
}

void runDrainer(const std::shared_ptr<ChannelState>& st) {
  for (std::shared_ptr<const ChannelSignal> req; nextRequest(*st->ch, req);) {
  }
  st->taskEnded();
}

Result<std::shared_ptr<ChannelState>> makeChannel(std::shared_ptr<tresk::font::Font> font,
                                                  std::shared_ptr<dorva::intrange::Range> freq,
                                                  const std::vector<std::string>& fileNames,
                                                  int tasks) {
  auto data = GetSounds(fileNames);
  if (!data) return std::unexpected(data.error());
  auto st = std::make_shared<ChannelState>();
  st->ch = std::make_shared<SoundChannel>();
  st->freq = std::move(freq);
  for (auto& d : *data) st->sounds.push_back(New(font, d));
  // The count is set before any task is spawned, so a task that ends at once cannot bring it to
  // zero while the other is not yet counted.
  st->running = tasks;
  task::Spawn([st] { runChannel(st); });
  return st;
}

}  // namespace

bool Send(const std::shared_ptr<SoundChannel>& ch, std::shared_ptr<const ChannelSignal> signal) {
  if (!signal) {
    dlog::Error("Sound channel request is empty");
    return false;
  }
  return ch && ch->Send(std::move(signal));
}

Result<std::shared_ptr<SoundChannel>> GetActiveChannel(std::shared_ptr<tresk::font::Font> font,
                                                       std::shared_ptr<dorva::intrange::Range> freq,
                                                       const std::vector<std::string>& fileNames) {
  auto st = makeChannel(std::move(font), std::move(freq), fileNames, 1);
  if (!st) return std::unexpected(st.error());
  return (*st)->ch;
}

Result<std::shared_ptr<SoundChannel>> GetChannel(std::shared_ptr<tresk::font::Font> font,
                                                 std::shared_ptr<dorva::intrange::Range> freq,
                                                 const std::vector<std::string>& fileNames) {
  auto st = makeChannel(std::move(font), std::move(freq), fileNames, 2);
  if (!st) return std::unexpected(st.error());
  // The drainer holds its own copy of the state pointer, which keeps the channel and counter alive
  // until it ends.
  task::Spawn([s = *st] { runDrainer(s); });
  return (*st)->ch;
}

Result<std::shared_ptr<SoundChannel>> DefChannel(std::shared_ptr<dorva::intrange::Range> freq,
                                                 const std::vector<std::string>& fileNames) {
  return GetChannel(DefFont, std::move(freq), fileNames);
}

}  // namespace vorn::audio
