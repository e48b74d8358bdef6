/*
 * Plays a Mixer's output on SDL's default audio device, retrying with the dummy driver when the
 * default one fails to open. SDL's callback reaches the Mixer through a raw userdata pointer;
 * SDLDevice holds the shared_ptr that keeps the Mixer alive while the device runs. Offline drives
 * its own Mixer by hand instead, rendering frames on request.
 */
#include "platform/audio/device.h"

#include <SDL.h>

#include "platform/audio/mixer.h"

namespace platform::audio {

namespace {

// One rate serves both the device request and the Mixer, so the mixer's output needs no
// resampling.
constexpr std::uint32_t kDeviceRate = 44100;

class SDLDevice final : public Device {
 public:
  SDLDevice(SDL_AudioDeviceID id, std::shared_ptr<Mixer> mixer)
      : id_(id), mixer_(std::move(mixer)) {}
  // Closing the device first stops callbacks from reaching the Mixer before the Mixer is closed.
  ~SDLDevice() override {
    SDL_CloseAudioDevice(id_);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer_->Close();
  }

  vorn::Result<std::shared_ptr<Buffer>> CreateSoundBuffer(
      const WaveFormat& format, std::uint32_t, std::span<const std::uint8_t> data) override {
    return mixer_->Create(format, data);
  }

  // len counts bytes; signed 16-bit stereo takes 4 bytes per frame, so 4096 bytes make 1024
  // frames.
  static void Callback(void* userdata, Uint8* stream, int len) {
    static_cast<Mixer*>(userdata)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                       static_cast<std::size_t>(len) / 4);
  }

 private:
  SDL_AudioDeviceID id_;
  std::shared_ptr<Mixer> mixer_;
};

// Initialises SDL audio and opens its default device; 0 on failure, with the
// audio subsystem left closed.
SDL_AudioDeviceID openDevice(Mixer* mixer) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kDeviceRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SDLDevice::Callback;
  want.userdata = mixer;
  SDL_AudioSpec have{};
  // An allowed_changes of 0 makes SDL convert to the wanted spec, so the callback always gets
  // 16-bit stereo.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return id;
}

}  // namespace

vorn::Result<std::shared_ptr<Device>> OpenDefault() {
  auto mixer = std::make_shared<Mixer>(kDeviceRate);
  SDL_AudioDeviceID id = openDevice(mixer.get());
  if (id == 0) {
    // No sound card: the default driver may initialise and still fail to
    // open. Run on with the dummy driver.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    id = openDevice(mixer.get());
  }
  if (id == 0) return vorn::Fail("No default device available to play audio off of");
  // A device opens paused; unpausing starts the callbacks.
  SDL_PauseAudioDevice(id, 0);
  return std::make_shared<SDLDevice>(id, std::move(mixer));
}

Offline::Offline(std::uint32_t sampleRate) : mixer_(std::make_shared<Mixer>(sampleRate)) {}

Offline::~Offline() {
  mixer_->Close();
}

vorn::Result<std::shared_ptr<Buffer>> Offline::CreateSoundBuffer(
    const WaveFormat& format, std::uint32_t, std::span<const std::uint8_t> data) {
  return mixer_->Create(format, data);
}

std::vector<std::int16_t> Offline::Render(std::size_t frames) {
  // Interleaved stereo, two samples per frame, as in the device callback.
  std::vector<std::int16_t> out(frames * 2);
  mixer_->Mix(out.data(), frames);
  mixer_->Reap();
  return out;
}

std::size_t Offline::Voices() {
  return mixer_->Voices();
}

}  // namespace platform::audio
