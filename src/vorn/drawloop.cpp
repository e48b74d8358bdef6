/*
 * Runs the draw loop and its loading phase. Frames are drawn into the window buffer and published
 * through the replaceable drawLoopPublish. drawLoop waits for a first draw signal, checks for a
 * screen and buffer, makes a texture and a ticker, then selects between draw signals, viewport
 * moves and ticks. One draw signal pauses the loop until another one starts the loading phase. In
 * that phase loading draws LoadingR over black each tick until a further draw signal resumes
 * normal frames.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "task/select.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/drawstack.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {

// LoadingR, DrawTicker and drawCh are allocated and never destroyed, so they stay usable while the
// process exits.
std::shared_ptr<render::Renderable>& LoadingR = *new std::shared_ptr<render::Renderable>();
task::SharedSlot<timing::DynamicTicker>& DrawTicker =
    *new task::SharedSlot<timing::DynamicTicker>();
task::Chan<bool>& drawCh = *new task::Chan<bool>();

namespace {

using platform::window::Texture;

// Opaque black, as the bytes R, G, B, A read in memory.
constexpr std::uint8_t black[4] = {0, 0, 0, 255};

// Row 0 is filled one 4-byte pixel at a time, then copied into each later row at the buffer's
// stride. An empty buffer is left as it is.
void clearToBlack(render::Image& img) {
  const render::Rect b = img.Bounds();
  const std::int64_t w = b.Dx();
  if (w <= 0 || b.Dy() <= 0) return;
  std::uint8_t* row0 = img.Pix();
  for (std::int64_t x = 0; x < w; ++x) std::memcpy(row0 + x * 4, black, 4);
  for (std::int64_t y = 1; y < b.Dy(); ++y) {
    std::memcpy(row0 + y * img.Stride(), row0, static_cast<std::size_t>(w * 4));
  }
}

void publish(Texture& tex) {
  // Nothing is published until both the window buffer and the window control exist.
  auto buf = winBuffer.load();
  auto win = windowControl.load();
  if (!buf || !win) return;
  const render::Rect b = buf->Bounds();
  tex.Upload({buf->Pix(), buf->Stride(), {b.Dx(), b.Dy()}});
  const alg::intgeom::Rect r = windowRect.Load();
  win->Publish(tex, {r.Min.X, r.Min.Y, r.Max.X, r.Max.Y});
}

// One second divided by the rate, in whole nanoseconds.
std::chrono::nanoseconds periodOf(std::int64_t rate) {
  // Rates of 0 or less count as 1, which gives one second. A rate of 60 gives 1,000,000,000 / 60 =
  // 16,666,666 ns.
  return std::chrono::nanoseconds(1'000'000'000 / std::max<std::int64_t>(rate, 1));
}

// The loading phase: returns when the draw signal says resume.
void loading(Texture& tex, render::Image& buf, timing::DynamicTicker& ticker) {
  for (;;) {
    // A false result from the ticker channel ends the loading phase, as a resume signal does.
    if (!ticker.C.Recv()) return;
    clearToBlack(buf);
    if (auto r = LoadingR) r->Draw(buf);
    drawLoopPublish(tex);
    // Checked after each published frame, without blocking, so the loading phase keeps drawing
    // until the resume signal comes.
    if (drawCh.TryRecv()) return;
    if (auto p = viewportCh.TryRecv()) {
      dlog::Verb("Got something from viewport channel (waiting on draw)");
      updateScreen(p->X, p->Y);
    }
  }
}

}  // namespace

void drawFrame(render::Image& buf, Texture& tex) {
  clearToBlack(buf);
  // Clears to black, runs PreDraw, draws the global stack at the view position and screen size,
  // then publishes.
  render::PreDraw();
  render::GlobalDrawStack()->Draw(buf, ViewPos.Load(), ScreenWidth, ScreenHeight);
  drawLoopPublish(tex);
}

// A replaceable hook that defaults to publish. Each draw path calls it instead of publish
// directly.
std::function<void(Texture&)>& drawLoopPublish = *new std::function<void(Texture&)>(publish);

void drawLoop() {
  // The loop does nothing until the first draw signal.
  drawCh.Recv();
  auto screen = screenControl.load();
  auto buf = winBuffer.load();
  if (!screen || !buf) {
    dlog::Error("Draw loop started without a window");
    std::exit(1);
  }
  const render::Rect b = buf->Bounds();
  // The texture is sized to the window buffer, which publish uploads into it each frame.
  auto tex = screen->NewTexture({b.Dx(), b.Dy()});
  if (!tex) {
    dlog::Error(tex.error());
    std::exit(1);
  }
  Texture& t = **tex;
  clearToBlack(*buf);
  drawLoopPublish(t);

  auto ticker = timing::NewDynamicTicker();
  ticker->SetTick(periodOf(DrawFrameRate));
  // Stored in the shared slot so that other code can reach the running ticker.
  DrawTicker.store(ticker);
  dlog::Verb("Draw Loop Start");

  for (;;) {
    // The names follow the order in which the three receives are added to sel, and they are
    // compared with what sel.Wait() returns.
    enum { draw, view, tick };
    std::optional<alg::intgeom::Point> move;
    task::Select sel;
    sel.Recv(drawCh).Recv<alg::intgeom::Point>(viewportCh, [&](auto p) { move = p; });
    sel.Recv(ticker->C);
    switch (sel.Wait()) {
      case draw:
        dlog::Verb("Got something from draw channel");
        // The second draw signal ends the pause and starts the loading phase.
        drawCh.Recv();  // paused until the loading signal
        dlog::Verb("Starting loading");
        loading(t, *buf, *ticker);
        break;
      case view:
        dlog::Verb("Got something from viewport channel");
        // The new point is written by the viewport receive's callback, so the move applies only
        // when a point arrived.
        if (move) updateScreen(move->X, move->Y);
        break;
      case tick:
        drawFrame(*buf, t);
        break;
    }
  }
}

}  // namespace vorn
