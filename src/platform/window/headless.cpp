/*
 * Provides a window shell with no screen: textures are pixel buffers in memory behind a lock, and
 * Publish scales one into a whole-window frame and makes it the window's last frame. The frame it
 * replaces is kept as spare_ and reused by the next Publish when the picture repaints every pixel.
 * A publish count under the same mutex, with a condition variable, lets waiters block until a
 * number of frames have been shown. The screen remembers the newest window for WaitWindow and can
 * be made to refuse the next one; Main runs the entry on a spawned task and blocks until it
 * returns.
 */
#include "platform/window/headless.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "task/signal.h"
#include "task/spawn.h"

namespace platform::window::headless {

namespace {

// Largest texture or window side the headless shell accepts.
constexpr std::int64_t maxSide = 16384;

bool validSize(Size s) {
  return s.W > 0 && s.H > 0 && s.W <= maxSide && s.H <= maxSide;
}

// Every fourth byte, the alpha, is 255, so the frame starts opaque black.
Frame blackFrame(Size s) {
  Frame f;
  f.Bounds = s;
  f.Pix.assign(static_cast<std::size_t>(s.W * s.H * 4), 0);
  for (std::size_t i = 3; i < f.Pix.size(); i += 4) f.Pix[i] = 255;
  return f;
}

class memTexture : public Texture {
 public:
  explicit memTexture(Size s) : size_(s), pix_(static_cast<std::size_t>(s.W * s.H * 4), 0) {}

  Size Bounds() const override { return size_; }

  // Copies only the overlap of the two sizes, row by row at the source's Stride; texture pixels
  // outside it keep their old values.
  void Upload(const Pixels& src) override {
    const std::int64_t w = std::min(src.Bounds.W, size_.W);
    const std::int64_t h = std::min(src.Bounds.H, size_.H);
    if (w <= 0 || h <= 0) return;
    std::lock_guard lock(mu_);
    for (std::int64_t y = 0; y < h; ++y) {
      std::memcpy(&pix_[static_cast<std::size_t>(y * size_.W * 4)], src.Pix + y * src.Stride,
                  static_cast<std::size_t>(w * 4));
    }
  }

  // Runs fn with the texture's pixels, locked against uploads.
  template <class Fn>
  void read(Fn&& fn) const {
    std::lock_guard lock(mu_);
    fn(Pixels{pix_.data(), size_.W * 4, size_});
  }

 private:
  const Size size_;
  mutable std::mutex mu_;
  std::vector<std::uint8_t> pix_;
};

}  // namespace

// Nearest-neighbour scaling of src onto dst, clipped to the frame; pixels outside the clip are
// left untouched and every written pixel is made opaque.
void ScaleInto(Frame& f, const Pixels& src, Rect dst) {
  const std::int64_t dw = dst.MaxX - dst.MinX;
  const std::int64_t dh = dst.MaxY - dst.MinY;
  if (dw <= 0 || dh <= 0 || src.Bounds.W <= 0 || src.Bounds.H <= 0) return;
  const std::int64_t x0 = std::max<std::int64_t>(dst.MinX, 0);
  const std::int64_t x1 = std::min(dst.MaxX, f.Bounds.W);
  const std::int64_t y0 = std::max<std::int64_t>(dst.MinY, 0);
  const std::int64_t y1 = std::min(dst.MaxY, f.Bounds.H);
  if (x0 >= x1 || y0 >= y1) return;
  // The source column of each output column, in bytes; with the same width
  // the columns run one to one and rows are copied whole.
  const bool sameWidth = dw == src.Bounds.W;
  std::vector<std::int64_t> column;
  if (!sameWidth) {
    column.resize(static_cast<std::size_t>(x1 - x0));
    for (std::int64_t x = x0; x < x1; ++x) {
      // Each output column maps to a source column: a 100-wide source in a 200-wide dst sends
      // offset 3 to column 3 * 100 / 200 = 1, byte 4.
      column[static_cast<std::size_t>(x - x0)] = (x - dst.MinX) * src.Bounds.W / dw * 4;
    }
  }
  // Opaque alpha as a mask over one pixel's four bytes read as a word.
  std::uint32_t opaque = 0;
  // The mask is built in memory byte order, so OR-ing it sets the fourth byte on any host.
  std::memcpy(&opaque, std::array<std::uint8_t, 4>{0, 0, 0, 255}.data(), 4);
  const __m128i opaque4 = _mm_set1_epi32(static_cast<int>(opaque));
  const std::int64_t n = x1 - x0;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = (y - dst.MinY) * src.Bounds.H / dh;
    const std::uint8_t* row = src.Pix + sy * src.Stride;
    std::uint8_t* out = &f.Pix[static_cast<std::size_t>((y * f.Bounds.W + x0) * 4)];
    if (sameWidth) {
      // A whole frame each time the draw loop publishes: four pixels a step.
      const std::uint8_t* in = row + (x0 - dst.MinX) * 4;
      std::int64_t i = 0;
      // 16 bytes, four pixels, per SSE2 step; the loop after it handles the remainder.
      for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_or_si128(v, opaque4));
      }
      for (; i < n; ++i) {
        std::uint32_t px;
        std::memcpy(&px, in + i * 4, 4);
        px |= opaque;
        std::memcpy(out + i * 4, &px, 4);
      }
      continue;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      std::uint32_t px;
      std::memcpy(&px, row + column[static_cast<std::size_t>(i)], 4);
      px |= opaque;
      std::memcpy(out + i * 4, &px, 4);
    }
  }
}

// last_ starts as a black frame, so LastFrame has a picture before anything is published.
HeadlessWindow::HeadlessWindow(WindowOptions opts)
    : opts_(std::move(opts)), size_{opts_.Width, opts_.Height}, last_(blackFrame(size_)) {}

void HeadlessWindow::show(Frame f) {
  {
    std::lock_guard lock(mu_);
    // The frame shown until now becomes the spare that the next Publish may reuse.
    spare_ = std::exchange(last_, std::move(f));
    ++count_;
  }
  // Waiters are woken after the lock has been released.
  published_.notify_all();
}

void HeadlessWindow::Publish(const Texture& src, Rect dst) {
  Frame f;
  Size size;
  {
    std::lock_guard lock(mu_);
    f = std::move(spare_);
    size = size_;
  }
  const auto* t = dynamic_cast<const memTexture*>(&src);
  // The picture replaces every pixel when it covers the whole window; the
  // frame shown last but one is then reused as it is.
  const bool covers = t != nullptr && dst.MinX <= 0 && dst.MinY <= 0 && dst.MaxX >= size.W &&
                      dst.MaxY >= size.H && t->Bounds().W > 0 && t->Bounds().H > 0;
  if (!covers || !(f.Bounds == size) ||
      f.Pix.size() != static_cast<std::size_t>(size.W * size.H * 4)) {
    f = blackFrame(size);
  }
  // The texture stays locked while it is scaled, so an Upload cannot land halfway through.
  if (t != nullptr) t->read([&](const Pixels& p) { ScaleInto(f, p, dst); });
  show(std::move(f));
}

void HeadlessWindow::Clear() {
  show(blackFrame(CurrentSize()));
}

void HeadlessWindow::Resize(Size s) {
  // Sizes out of range are ignored without an event; the next Publish finds the new size and
  // starts a fresh black frame.
  if (!validSize(s)) return;
  {
    std::lock_guard lock(mu_);
    size_ = s;
  }
  events_.Push(SizeEvent{s.W, s.H});
}

vorn::Result<Frame> HeadlessWindow::LastFrame() {
  std::lock_guard lock(mu_);
  return last_;
}

Size HeadlessWindow::CurrentSize() const {
  std::lock_guard lock(mu_);
  return size_;
}

std::int64_t HeadlessWindow::Published() const {
  std::lock_guard lock(mu_);
  return count_;
}

// Returns the count reached, which is below n when the deadline passes first.
std::int64_t HeadlessWindow::WaitPublished(std::int64_t n, Clock::time_point deadline) {
  std::unique_lock lock(mu_);
  published_.wait_until(lock, deadline, [&] { return count_ >= n; });
  return count_;
}

vorn::Result<std::shared_ptr<Window>> HeadlessScreen::NewWindow(const WindowOptions& opts) {
  // Sizes are checked before failNext_, so a bad size does not use up a pending refusal.
  if (!validSize({opts.Width, opts.Height})) return vorn::Fail("window size out of range");
  auto w = std::make_shared<HeadlessWindow>(opts);
  {
    std::lock_guard lock(mu_);
    if (failNext_) {
      failNext_ = false;
      return vorn::Fail("window creation refused");
    }
    last_ = w;
  }
  made_.notify_all();
  return w;
}

vorn::Result<std::shared_ptr<Texture>> HeadlessScreen::NewTexture(Size s) {
  if (!validSize(s)) return vorn::Fail("texture size out of range");
  return std::make_shared<memTexture>(s);
}

std::shared_ptr<HeadlessWindow> HeadlessScreen::WaitWindow(Clock::time_point deadline) {
  std::unique_lock lock(mu_);
  // Returns null when no window has been made by the deadline.
  made_.wait_until(lock, deadline, [&] { return last_ != nullptr; });
  return last_;
}

void HeadlessScreen::FailNextWindow() {
  std::lock_guard lock(mu_);
  failNext_ = true;
}

std::shared_ptr<HeadlessScreen> NewScreen() {
  return std::make_shared<HeadlessScreen>();
}

void Main(HeadlessScreen& screen, const Entry& entry) {
  task::Done done;
  // The caller blocks until entry has returned on the spawned task.
  task::Spawn([&] {
    entry(screen);
    done.Fire();
  });
  done.Wait();
}

}  // namespace platform::window::headless
