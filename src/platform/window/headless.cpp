#include "platform/window/headless.h"

#include <algorithm>
#include <cstring>

#include "task/signal.h"
#include "task/spawn.h"

namespace platform::window::headless {

namespace {

// Largest texture or window side the headless shell accepts.
constexpr std::int64_t maxSide = 16384;

bool validSize(Size s) {
  return s.W > 0 && s.H > 0 && s.W <= maxSide && s.H <= maxSide;
}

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

void ScaleInto(Frame& f, const Pixels& src, Rect dst) {
  const std::int64_t dw = dst.MaxX - dst.MinX;
  const std::int64_t dh = dst.MaxY - dst.MinY;
  if (dw <= 0 || dh <= 0 || src.Bounds.W <= 0 || src.Bounds.H <= 0) return;
  const std::int64_t x0 = std::max<std::int64_t>(dst.MinX, 0);
  const std::int64_t x1 = std::min(dst.MaxX, f.Bounds.W);
  const std::int64_t y0 = std::max<std::int64_t>(dst.MinY, 0);
  const std::int64_t y1 = std::min(dst.MaxY, f.Bounds.H);
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = (y - dst.MinY) * src.Bounds.H / dh;
    const std::uint8_t* row = src.Pix + sy * src.Stride;
    std::uint8_t* out = &f.Pix[static_cast<std::size_t>((y * f.Bounds.W + x0) * 4)];
    for (std::int64_t x = x0; x < x1; ++x, out += 4) {
      const std::uint8_t* p = row + (x - dst.MinX) * src.Bounds.W / dw * 4;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = 255;
    }
  }
}

HeadlessWindow::HeadlessWindow(WindowOptions opts)
    : opts_(std::move(opts)), size_{opts_.Width, opts_.Height}, last_(blackFrame(size_)) {}

void HeadlessWindow::show(Frame f) {
  {
    std::lock_guard lock(mu_);
    last_ = std::move(f);
    ++count_;
  }
  published_.notify_all();
}

void HeadlessWindow::Publish(const Texture& src, Rect dst) {
  Frame f = blackFrame(CurrentSize());
  if (auto* t = dynamic_cast<const memTexture*>(&src)) {
    t->read([&](const Pixels& p) { ScaleInto(f, p, dst); });
  }
  show(std::move(f));
}

void HeadlessWindow::Clear() {
  show(blackFrame(CurrentSize()));
}

void HeadlessWindow::Resize(Size s) {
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

std::int64_t HeadlessWindow::WaitPublished(std::int64_t n, Clock::time_point deadline) {
  std::unique_lock lock(mu_);
  published_.wait_until(lock, deadline, [&] { return count_ >= n; });
  return count_;
}

vorn::Result<std::shared_ptr<Window>> HeadlessScreen::NewWindow(const WindowOptions& opts) {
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
  task::Spawn([&] {
    entry(screen);
    done.Fire();
  });
  done.Wait();
}

}  // namespace platform::window::headless
