/*
 * Implements the debug console. debugConsole reads lines from a file, and handleConsoleLine splits
 * each at white space and dispatches on the first word, either to the game's entries in commands
 * or to built-in handlers for fading, skipping a scene, inspecting under the pointer, printing
 * entities and moving the view freely. Every answer goes to standard output through println.
 * viewportLocked is shared by the reader loop, the reset signals taken from debugResetCh and the
 * per-frame mover binding, which unbinds itself once the flag is true again.
 */
#include "vorn/console.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/input.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/mods.h"
#include "vorn/scene.h"
#include "vorn/window.h"

namespace vorn {

std::unordered_map<std::string, Command>& commands =
    *new std::unordered_map<std::string, Command>();
std::atomic<bool> viewportLocked{true};

namespace {

// One answer line: the values separated by single blanks.
template <class... Ts>
void println(const Ts&... vs) {
  // Each value is followed by a blank and the last blank becomes the line feed, so println("No
  // entity ", 7) writes "No entity  7\n" with two blanks.
  std::string line;
  ((line += fmt::format("{} ", vs)), ...);
  line.back() = '\n';
  // Flushed at once so each answer shows even when standard output is buffered.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(std::move(w));
  return words;
}

// The next line without its line end; nullopt at the end of input, on a
// read error or when the line and its line feed exceed maxConsoleLine.
std::optional<std::string> readLine(std::FILE* in) {
  std::string line;
  for (;;) {
    const int c = std::fgetc(in);
    if (c == EOF) {
      // At the end of input a pending partial line is still returned, unless the stream reports an
      // error.
      if (std::ferror(in) || line.empty()) return std::nullopt;
      break;  // a last line without a line feed
    }
    if (c == '\n') {
      // A line of 65535 bytes plus its line feed is exactly maxConsoleLine and is accepted.
      if (line.size() + 1 > maxConsoleLine) return std::nullopt;
      break;
    }
    line.push_back(static_cast<char>(c));
    // Stops as soon as the text reaches maxConsoleLine bytes, without reading the rest of the
    // line.
    if (line.size() >= maxConsoleLine) {
      // Even with its line feed next, this line is too long.
      return std::nullopt;
    }
  }
  // Drops one trailing carriage return so CRLF input gives the same words.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void takeReset() {
  // Non-blocking: a pending reset signal locks the view, otherwise nothing happens.
  if (debugResetCh.TryRecv()) viewportLocked.store(true);
}

std::optional<std::int64_t> parseInt(const std::string& s) {
  std::string_view v = s;
  // std::from_chars rejects a leading '+', so it is stripped here; "+-5" and a lone "+" stay
  // invalid.
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (v.empty() || v.front() == '-') return std::nullopt;
  }
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole word must be consumed: "12x" fails, as does a value outside int64.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

void printEntity(event::CID id) {
  auto e = id.E();
  if (!e) {
    println("No entity ", id.id);
    return;
  }
  println(e->Describe());
}

void fade(const std::vector<std::string>& words) {
  if (words.size() < 2) {
    println("Unrecognized length for fade");
    return;
  }
  auto [r, ok] = render::GetDebugRenderable(words[1]);
  // Only a renderable registered for debugging that is also Modifiable can fade; ALPHA defaults to
  // 255.
  auto m = ok ? std::dynamic_pointer_cast<render::Modifiable>(r) : nullptr;
  if (!m) {
    println("Could not fade input");
    return;
  }
  m->Modify({render::Fade(parseTokenAsInt(words, 2, 255))});
}

void print(const std::vector<std::string>& words) {
  if (words.size() < 2) return;
  auto id = parseInt(words[1]);
  if (!id) {
    println("Unable to parse", words[1]);
    return;
  }
  // IDs outside 1 to HighestID are answered without a lookup.
  if (*id < 1 || *id > event::HighestID()) {
    println("No entity ", *id);
    return;
  }
  printEntity(*id);
}

void viewport(const std::vector<std::string>& words) {
  if (words.size() < 2) return;
  if (words[1] == "lock") {
    // exchange locks in any case and reports only when it was locked already; a bound mover
    // unbinds itself on its next frame.
    if (viewportLocked.exchange(true)) println("Viewport is already locked");
  } else if (words[1] == "unlock") {
    if (!viewportLocked.load()) {
      println("Viewport is already unbound");
      return;
    }
    viewportLocked.store(false);
    // Binds the mover at SPEED pixels per frame, 5 when absent or unparsable.
    event::GlobalBind(moveViewportBinding(parseTokenAsInt(words, 2, 5)), "EnterFrame");
  } else {
    println("Unrecognized command for viewport");
  }
}

}  // namespace

std::int64_t parseTokenAsInt(const std::vector<std::string>& words, std::size_t index,
                             std::int64_t def) {
  // A missing or unparsable word both give def: {"fade","box","x"} at index 2 with def 255 gives
  // 255.
  if (index >= words.size()) return def;
  return parseInt(words[index]).value_or(def);
}

void handleConsoleLine(const std::string& line) {
  const auto words = splitWords(line);
  if (words.empty()) return;
  const std::string& cmd = words[0];
  if (cmd == "c" || cmd == "cheat") {
    if (words.size() < 2) return;
    auto it = commands.find(words[1]);
    if (it == commands.end()) {
      println("Unknown command", words[1]);
      return;
    }
    // The command gets the words from its name on, so its words[0] is NAME.
    it->second(std::vector<std::string>(words.begin() + 1, words.end()));
  } else if (cmd == "fade") {
    fade(words);
  } else if (cmd == "skip") {
    if (words.size() < 2) return;
    if (words[1] == "scene") {
      skipSceneCh.Send(true);
    } else {
      println("Bad Skip Input");
    }
  } else if (cmd == "mouse") {
    if (words.size() < 2) return;
    if (words[1] == "details") {
      event::GlobalBind(mouseDetails, "MouseRelease");
    } else {
      println("Bad Mouse Input");
    }
  } else if (cmd == "print") {
    print(words);
  } else if (cmd == "viewport") {
    viewport(words);
  } else {
    println("Unrecognized Input");
  }
}

void debugConsole(std::FILE* in) {
  for (;;) {
    // Checked before and after the blocking read so a reset that arrived while waiting is applied
    // before the line runs.
    takeReset();
    auto line = readLine(in);
    if (!line) break;
    takeReset();
    handleConsoleLine(*line);
  }
  // No more input: only keep locking the view at each scene end.
  for (;;) {
    debugResetCh.Recv();
    viewportLocked.store(true);
  }
}

std::int64_t mouseDetails(event::CID, const std::any& payload) {
  const auto* e = std::any_cast<mouse::Event>(&payload);
  if (!e) return event::ResultKeep;
  const alg::intgeom::Point view = ViewPos.Load();
  // World position is the view offset plus the pointer position truncated to integers.
  const std::int64_t x = view.X + alg::TruncToInt64(e->X);
  const std::int64_t y = view.Y + alg::TruncToInt64(e->Y);
  auto hits = collision::Hits(
      collision::NewUnassignedSpace(static_cast<double>(x), static_cast<double>(y), 16, 16));
  println("Mouse at:", x, y, "rel:", e->X, e->Y);
  if (hits.empty()) {
    // Without world hits, the mouse space is searched at the untranslated pointer position.
    hits = mouse::Hits(collision::NewUnassignedSpace(static_cast<double>(alg::TruncToInt64(e->X)),
                                                     static_cast<double>(alg::TruncToInt64(e->Y)),
                                                     16, 16));
  }
  if (hits.empty()) return event::ResultKeep;
  const event::CID id = hits[0]->GetCID();
  if (id.id >= 1 && id.id <= event::HighestID()) {
    printEntity(id);
  } else {
    println("No entity ", id.id);
  }
  return event::ResultKeep;
}

event::Bindable moveViewportBinding(std::int64_t speed) {
  return [speed](event::CID, const std::any&) -> std::int64_t {
    // Opposite arrows held together cancel to 0, so each step is -1, 0 or 1 times speed.
    const std::int64_t dx = (IsDown("RightArrow") ? 1 : 0) - (IsDown("LeftArrow") ? 1 : 0);
    const std::int64_t dy = (IsDown("DownArrow") ? 1 : 0) - (IsDown("UpArrow") ? 1 : 0);
    alg::intgeom::Point p = ViewPos.Load();
    p.X += speed * dx;
    p.Y += speed * dy;
    ViewPos.Store(p);
    // The mover keeps running while unlocked; once locked it returns ResultUnbindSelf on that
    // frame.
    return viewportLocked.load() ? event::ResultUnbindSelf : event::ResultKeep;
  };
}

}  // namespace vorn
