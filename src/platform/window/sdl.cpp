#include "platform/window/sdl.h"

#include <SDL.h>
#include <emmintrin.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/window/queue.h"
#include "task/signal.h"
#include "task/spawn.h"

namespace platform::window::sdl {

namespace {

// The main thread's side of the shell. Requests are functions run on the
// main thread in the order posted; fields marked "main thread" are touched
// there only.
class shell {
 public:
  // Runs fn on the main thread and waits for it; false when the loop has
  // ended and fn did not run.
  bool call(const std::function<void()>& fn) {
    auto done = std::make_shared<completion>();
    if (!enqueue({fn, done})) return false;
    std::unique_lock lock(done->mu);
    done->cv.wait(lock, [&] { return done->finished; });
    return done->ran;
  }

  // Posts fn without waiting for it.
  void post(std::function<void()> fn) { enqueue({std::move(fn), nullptr}); }

  vorn::Result<void> run(const Entry& entry, Screen& screen);

  // Main thread.
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  std::shared_ptr<EventQueue> events;
  bool deadSent = false;
  // A quit request (SIGINT, SIGTERM) came before the window was made: the
  // window's life ends as soon as it begins.
  bool quitEarly = false;
  SDL_Texture* lastTex = nullptr;
  SDL_Rect lastDst{};

 private:
  struct completion {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
    void finish(bool r) {
      {
        std::lock_guard lock(mu);
        finished = true;
        ran = r;
      }
      cv.notify_all();
    }
  };
  struct request {
    std::function<void()> fn;
    std::shared_ptr<completion> done;
  };

  bool enqueue(request r) {
    {
      std::lock_guard lock(mu_);
      if (stopped_) {
        if (r.done) r.done->finish(false);
        return false;
      }
      reqs_.push_back(std::move(r));
    }
    wake();
    return true;
  }

  void wake() {
    if (driverWaits_) {
      SDL_Event e{};
      e.type = wakeType_;
      SDL_PushEvent(&e);
    } else {
      cv_.notify_one();
    }
  }

  void runRequests() {
    std::deque<request> batch;
    {
      std::lock_guard lock(mu_);
      batch.swap(reqs_);
    }
    for (auto& r : batch) {
      r.fn();
      if (r.done) r.done->finish(true);
    }
  }

  void handle(const SDL_Event& e);
  void sendDead();
  void shutdown();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<request> reqs_;
  bool stopped_ = false;
  bool entryDone_ = false;
  // Set before the entry task starts, then only read.
  bool driverWaits_ = false;
  Uint32 wakeType_ = 0;

  friend class sdlScreen;
};

// Process-wide and never destroyed: tasks such as a draw loop may still post
// requests while the process exits.
shell& theShell() {
  static shell* s = new shell;
  return *s;
}

// Copies RGBA rows into rows whose 32-bit pixels read B, G, R, A (or X) in
// memory: the layout of SDL's ARGB8888 and XRGB8888 on little-endian machines.
void swizzleRows(const Pixels& src, int w, int h, std::uint8_t* dst, int pitch) {
  // Per 32-bit pixel: keep G and A, exchange the bytes of R and B.
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = src.Pix + y * src.Stride;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * pitch;
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
      const __m128i r = _mm_or_si128(_mm_and_si128(v, keep),
                                     _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                  _mm_slli_epi32(_mm_and_si128(v, low), 16)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), r);
    }
    for (; x < w; ++x) {
      out[x * 4 + 0] = in[x * 4 + 2];
      out[x * 4 + 1] = in[x * 4 + 1];
      out[x * 4 + 2] = in[x * 4 + 0];
      out[x * 4 + 3] = in[x * 4 + 3];
    }
  }
}

class sdlTexture : public Texture {
 public:
  sdlTexture(Size s, SDL_Texture* t, bool swizzle) : size_(s), tex_(t), swizzle_(swizzle) {}
  ~sdlTexture() override {
    SDL_Texture* t = tex_;
    theShell().post([t] {
      shell& sh = theShell();
      if (sh.lastTex == t) sh.lastTex = nullptr;
      SDL_DestroyTexture(t);
    });
  }

  Size Bounds() const override { return size_; }

  void Upload(const Pixels& src) override {
    const SDL_Rect r{0, 0, static_cast<int>(std::min(src.Bounds.W, size_.W)),
                     static_cast<int>(std::min(src.Bounds.H, size_.H))};
    if (r.w <= 0 || r.h <= 0) return;
    theShell().call([&] {
      if (!swizzle_) {
        SDL_UpdateTexture(tex_, &r, src.Pix, static_cast<int>(src.Stride));
        return;
      }
      void* pix = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(tex_, &r, &pix, &pitch) != 0) return;
      swizzleRows(src, r.w, r.h, static_cast<std::uint8_t*>(pix), pitch);
      SDL_UnlockTexture(tex_);
    });
  }

  SDL_Texture* tex() const { return tex_; }

 private:
  const Size size_;
  SDL_Texture* const tex_;  // used on the main thread only
  const bool swizzle_;      // stored as B, G, R, A
};

class sdlWindow : public Window {
 public:
  explicit sdlWindow(std::shared_ptr<EventQueue> q) : events_(std::move(q)) {}

  void Publish(const Texture& src, Rect dst) override {
    auto* t = dynamic_cast<const sdlTexture*>(&src);
    if (!t) return;
    const SDL_Rect r{static_cast<int>(dst.MinX), static_cast<int>(dst.MinY),
                     static_cast<int>(dst.MaxX - dst.MinX), static_cast<int>(dst.MaxY - dst.MinY)};
    theShell().call([&] {
      shell& sh = theShell();
      sh.lastTex = t->tex();
      sh.lastDst = r;
      draw(sh);
      SDL_RenderPresent(sh.ren);
    });
  }

  void Clear() override {
    theShell().call([] {
      shell& sh = theShell();
      sh.lastTex = nullptr;
      draw(sh);
      SDL_RenderPresent(sh.ren);
    });
  }

  void Resize(Size s) override {
    if (s.W <= 0 || s.H <= 0) return;
    theShell().post(
        [s] { SDL_SetWindowSize(theShell().win, static_cast<int>(s.W), static_cast<int>(s.H)); });
  }

  vorn::Result<Frame> LastFrame() override {
    Frame f;
    std::string err;
    const bool ran = theShell().call([&] {
      shell& sh = theShell();
      int w = 0, h = 0;
      if (SDL_GetRendererOutputSize(sh.ren, &w, &h) != 0) {
        err = SDL_GetError();
        return;
      }
      // The last published texture and rectangle drawn again, not shown.
      draw(sh);
      f.Bounds = {w, h};
      f.Pix.resize(static_cast<std::size_t>(w) * h * 4);
      if (SDL_RenderReadPixels(sh.ren, nullptr, SDL_PIXELFORMAT_RGBA32, f.Pix.data(), w * 4) != 0) {
        err = SDL_GetError();
      }
    });
    if (!ran) return vorn::Fail("window shell has ended");
    if (!err.empty()) return vorn::Fail(err);
    return f;
  }

  Event NextEvent() override { return events_->NextEvent(); }
  std::optional<Event> NextEventUntil(Clock::time_point deadline) override {
    return events_->NextEventUntil(deadline);
  }

 private:
  // Black, then the last published texture in its rectangle.
  static void draw(shell& sh) {
    SDL_SetRenderDrawColor(sh.ren, 0, 0, 0, 255);
    SDL_RenderClear(sh.ren);
    if (sh.lastTex) SDL_RenderCopy(sh.ren, sh.lastTex, nullptr, &sh.lastDst);
  }

  std::shared_ptr<EventQueue> events_;
};

class sdlScreen : public Screen {
 public:
  vorn::Result<std::shared_ptr<Window>> NewWindow(const WindowOptions& opts) override {
    if (opts.Width <= 0 || opts.Height <= 0 || opts.Width > 16384 || opts.Height > 16384) {
      return vorn::Fail("window size out of range");
    }
    std::string err;
    std::shared_ptr<Window> made;
    const bool ran = theShell().call([&] {
      shell& sh = theShell();
      if (sh.win) {
        err = "the window shell holds one window only";
        return;
      }
      SDL_Window* w =
          SDL_CreateWindow(opts.Title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           static_cast<int>(opts.Width), static_cast<int>(opts.Height),
                           SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
      if (!w) {
        err = SDL_GetError();
        return;
      }
      SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
      if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
      if (!r) {
        err = SDL_GetError();
        SDL_DestroyWindow(w);
        return;
      }
      sh.win = w;
      sh.ren = r;
      sh.events = std::make_shared<EventQueue>();
      made = std::make_shared<sdlWindow>(sh.events);
      if (sh.quitEarly) sh.sendDead();
    });
    if (!ran) return vorn::Fail("window shell has ended");
    if (!made) return vorn::Fail(err);
    return made;
  }

  vorn::Result<std::shared_ptr<Texture>> NewTexture(Size s) override {
    if (s.W <= 0 || s.H <= 0 || s.W > 16384 || s.H > 16384) {
      return vorn::Fail("texture size out of range");
    }
    std::string err;
    SDL_Texture* t = nullptr;
    bool swizzle = false;
    const bool ran = theShell().call([&] {
      shell& sh = theShell();
      if (!sh.ren) {
        err = "a texture needs a window";
        return;
      }
      // The renderer's own first format saves a conversion on every frame
      // when it is one of the two layouts uploads can write directly.
      Uint32 format = SDL_PIXELFORMAT_RGBA32;
      SDL_RendererInfo info;
      if (SDL_GetRendererInfo(sh.ren, &info) == 0 && info.num_texture_formats > 0 &&
          (info.texture_formats[0] == SDL_PIXELFORMAT_ARGB8888 ||
           info.texture_formats[0] == SDL_PIXELFORMAT_RGB888)) {
        format = info.texture_formats[0];
      }
      swizzle = format != SDL_PIXELFORMAT_RGBA32;
      t = SDL_CreateTexture(sh.ren, format, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(s.W),
                            static_cast<int>(s.H));
      if (!t) {
        err = SDL_GetError();
        return;
      }
      // Black and transparent until the first upload; copied without blending.
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
      void* pix = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(t, nullptr, &pix, &pitch) == 0) {
        std::memset(pix, 0, static_cast<std::size_t>(pitch) * s.H);
        SDL_UnlockTexture(t);
      }
    });
    if (!ran) return vorn::Fail("window shell has ended");
    if (!t) return vorn::Fail(err);
    return std::make_shared<sdlTexture>(s, t, swizzle);
  }
};

void shell::sendDead() {
  if (events && !deadSent) {
    deadSent = true;
    events->Push(LifecycleEvent{Stage::Alive, Stage::Dead});
  }
}

void shell::handle(const SDL_Event& e) {
  if (e.type == SDL_QUIT) quitEarly = true;
  if (!events) return;
  switch (e.type) {
    case SDL_QUIT:
      sendDead();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        sendDead();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        events->Push(SizeEvent{e.window.data1, e.window.data2});
      }
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) {
        events->Push(KeyEvent{static_cast<std::uint32_t>(e.key.keysym.scancode), Direction::Press});
      }
      break;
    case SDL_KEYUP:
      events->Push(KeyEvent{static_cast<std::uint32_t>(e.key.keysym.scancode), Direction::Release});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      events->Push(MouseEvent{
          static_cast<float>(e.button.x), static_cast<float>(e.button.y), e.button.button,
          e.type == SDL_MOUSEBUTTONDOWN ? Direction::Press : Direction::Release, Clock::now()});
      break;
    case SDL_MOUSEMOTION:
      events->Push(MouseEvent{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y),
                              ButtonNone, Direction::None, Clock::now()});
      break;
    case SDL_MOUSEWHEEL: {
      int steps = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      const std::int64_t button = steps > 0 ? ButtonWheelUp : ButtonWheelDown;
      for (int i = 0; i < std::abs(steps); ++i) {
        events->Push(MouseEvent{static_cast<float>(e.wheel.mouseX),
                                static_cast<float>(e.wheel.mouseY), button, Direction::None,
                                Clock::now()});
      }
      break;
    }
    default:
      break;
  }
}

void shell::shutdown() {
  std::deque<request> left;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    left.swap(reqs_);
  }
  for (auto& r : left) {
    if (r.done) r.done->finish(false);
  }
  // A reader still waiting on the window's events learns that it has ended.
  sendDead();
  lastTex = nullptr;
  if (ren) SDL_DestroyRenderer(ren);
  if (win) SDL_DestroyWindow(win);
  ren = nullptr;
  win = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

vorn::Result<void> shell::run(const Entry& entry, Screen& screen) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return vorn::Fail(SDL_GetError());
  {
    std::lock_guard lock(mu_);
    stopped_ = false;
    entryDone_ = false;
  }
  events = nullptr;
  deadSent = false;
  quitEarly = false;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  // Drivers without system events cannot wake SDL's wait; requests then wake
  // the loop through a condition variable instead.
  driverWaits_ = driver != "dummy" && driver != "offscreen";
  wakeType_ = SDL_RegisterEvents(1);

  task::Spawn([this, &entry, &screen] {
    entry(screen);
    {
      std::lock_guard lock(mu_);
      entryDone_ = true;
    }
    wake();
  });

  for (;;) {
    runRequests();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    bool more = false;
    {
      std::lock_guard lock(mu_);
      // Once the entry has returned, requests still posted (a draw loop may
      // run on) are answered as not run.
      if (entryDone_) break;
      more = !reqs_.empty();
    }
    if (more) continue;
    if (driverWaits_) {
      // The timeout only bounds a wait whose wake-up was lost; requests and
      // system events end it at once.
      if (SDL_WaitEventTimeout(&e, 100)) handle(e);
    } else {
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, std::chrono::milliseconds(10),
                   [&] { return !reqs_.empty() || entryDone_; });
    }
  }
  shutdown();
  return {};
}

}  // namespace

vorn::Result<void> Main(const Entry& entry) {
  sdlScreen screen;
  return theShell().run(entry, screen);
}

}  // namespace platform::window::sdl
