/*
 * Turns a listener's position into pan and volume for positional sounds; the filter lambda reads
 * the shared Ears at each application, so a moving listener is followed.
 */
#include "vorn/audio/pos.h"

#include <cmath>

#include "tresk/audio/filter/filter.h"
#include "vorn/dlog/dlog.h"

namespace vorn::audio {

double Ears::CalculatePan(double x) const {
  // Example: listener at 100, PanWidth 320: x = 260 gives 0.5, and x = 500 gives 1.25, limited to
  // 1.
  const double p = (x - X->load(std::memory_order_relaxed)) / PanWidth;
  if (p < -1) return -1;
  if (p > 1) return 1;
  return p;
}

double Ears::CalculateVolume(const physics::Vector& v) const {
  const physics::Vector listener(X, Y);
  const double d = listener.Distance(v);
  dlog::Verb("Vector Distance:", d, v.X(), v.Y(), listener.X(), listener.Y());
  // Example: SilenceRadius 500 with d 100 gives 0.8; d 600 gives -0.2, raised to 0.
  double s = (SilenceRadius - d) / SilenceRadius;
  if (s < 0) s = 0;
  dlog::Verb("Silence scale", s, SilenceRadius, d);
  return s;
}

tresk::audio::Outcome Pos::Apply(std::shared_ptr<tresk::audio::Audio> sound) {
  auto* p = dynamic_cast<SupportsPos*>(sound.get());
  if (!p) {
    return {std::move(sound), tresk::audio::filter::supports::Unsupported({"Pos"}).Error()};
  }
  fn_(*p);
  return {std::move(sound), std::nullopt};
}

std::shared_ptr<Pos> PosFilter(std::shared_ptr<Ears> ears) {
  return std::make_shared<Pos>([ears = std::move(ears)](SupportsPos& s) {
    namespace filter = tresk::audio::filter;
    (*filter::AssertStereo())(s);
    const physics::Cell x = s.GetX();
    // Without x the sound is only made stereo; without y it is panned but keeps its volume.
    if (!x) return;
    (*filter::Pan(ears->CalculatePan(x->load(std::memory_order_relaxed))))(s);
    const physics::Cell y = s.GetY();
    if (!y) return;
    (*filter::Volume(ears->CalculateVolume(physics::Vector(x, y))))(s);
  });
}

}  // namespace vorn::audio
