#include "vorn/alg/choose.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"

namespace vorn::alg {

namespace {

constexpr double stwEpsilon = 1e-7;

// Negative, infinite and NaN weights count as 0: callers never pass them, and
// they would break the sums the draws rely on.
double usable(double w) {
  return w > 0 && std::isfinite(w) ? w : 0;
}

// A sum tree over the weights: entry k (from 1) holds the weight of index
// k - 1, its children are 2k and 2k + 1, and weightsBelow[k] is the weight of
// entry k's whole subtree, so weightsBelow[1] is the total still to draw.
class stwHeap {
 public:
  explicit stwHeap(std::span<const double> weights) : bh(weights.size() + 1, 0) {
    for (std::size_t i = 0; i < weights.size(); ++i) bh[i + 1] = usable(weights[i]);
    weightsBelow = bh;
    for (std::size_t k = weights.size(); k >= 2; --k) weightsBelow[k / 2] += weightsBelow[k];
  }

  std::int64_t Pop(Rand& rng) {
    const double total = weightsBelow.size() > 1 ? weightsBelow[1] : 0;
    if (total <= stwEpsilon) {
      dlog::Warn("Pop on stwHeap with no remaining elements");
      return -1;
    }
    double x = total * rng.Uniform();
    std::size_t k = 1;
    // Every entry the walk enters has weight in its subtree, so it ends on an
    // entry of positive weight even when rounding leaves x past the sums.
    for (;;) {
      if (x < bh[k]) break;
      x -= bh[k];
      const double left = below(2 * k);
      const double right = below(2 * k + 1);
      if (left > 0 && x < left) {
        k = 2 * k;
        continue;
      }
      x -= left;
      if (right > 0) {
        k = 2 * k + 1;
      } else if (left > 0) {
        k = 2 * k;
      } else {
        break;  // a leaf, or children without weight: bh[k] > 0 here
      }
    }
    take(k);
    return static_cast<std::int64_t>(k) - 1;
  }

 private:
  double below(std::size_t k) const { return k < weightsBelow.size() ? weightsBelow[k] : 0; }

  // Recomputing the sums upward (instead of subtracting) keeps an emptied
  // subtree at exactly 0, so the walk never enters it again.
  void take(std::size_t k) {
    bh[k] = 0;
    for (; k >= 1; k /= 2) weightsBelow[k] = bh[k] + below(2 * k) + below(2 * k + 1);
  }

  std::vector<double> bh;
  std::vector<double> weightsBelow;
};

}  // namespace

std::vector<double> RemainingWeights(std::span<const double> weights) {
  std::vector<double> r(weights.size());
  double sum = 0;
  for (std::size_t i = weights.size(); i-- > 0;) {
    sum += weights[i];
    r[i] = sum;
  }
  return r;
}

Result<std::vector<std::int64_t>> WeightedChoose(std::span<const double> weights, std::int64_t k,
                                                 Rand& rng) {
  const auto n = static_cast<std::int64_t>(weights.size());
  if (k > n) return Fail("Tried to choose too many items from a slice");
  if (k <= 0) return std::vector<std::int64_t>{};
  std::vector<std::int64_t> result(static_cast<std::size_t>(k));
  const std::vector<double> r = RemainingWeights(weights);
  for (std::int64_t i = 0; i < n && k > 0; ++i) {
    if (n - i == k || static_cast<double>(k) / r[static_cast<std::size_t>(i)] > rng.Uniform()) {
      result[static_cast<std::size_t>(k - 1)] = i;
      --k;
    }
  }
  return result;
}

std::int64_t CumWeightedChooseOne(std::span<const double> r, Rand& rng) {
  if (r.empty()) return -1;
  const double x = r[0] * rng.Uniform();
  const std::size_t n = r.size();
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  std::size_t i = n / 2;
  for (;;) {
    std::size_t next;
    if (x > r[i]) {
      if (i == 0 || x <= r[i - 1]) return static_cast<std::int64_t>(i == 0 ? 0 : i - 1);
      hi = i;
      next = (lo + i) / 2;
    } else {
      if (i == n - 1 || r[i + 1] <= x) return static_cast<std::int64_t>(i);
      lo = i;
      next = (hi + i + 1) / 2;
    }
    // Running sums that rise (negative weights) could stall the bisection.
    if (next == i) return static_cast<std::int64_t>(i);
    i = next;
  }
}

std::vector<std::int64_t> ChooseX(std::span<const double> weights, std::int64_t n, Rand& rng) {
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), -1);
  if (out.empty()) return out;
  std::vector<double> w(weights.size());
  std::transform(weights.begin(), weights.end(), w.begin(), usable);
  // Without a positive weight the redraws below would never end.
  if (std::none_of(w.begin(), w.end(), [](double v) { return v > 0; })) {
    dlog::Warn("ChooseX with no weight above 0");
    return out;
  }
  const std::vector<double> r = RemainingWeights(w);
  for (auto& e : out) {
    std::int64_t i;
    do {
      i = CumWeightedChooseOne(r, rng);
    } while (w[static_cast<std::size_t>(i)] == 0);
    e = i;
  }
  return out;
}

std::vector<std::int64_t> UniqueChooseX(std::span<const double> weights, std::int64_t n,
                                        Rand& rng) {
  stwHeap heap(weights);
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  for (auto& e : out) e = heap.Pop(rng);
  return out;
}

}  // namespace vorn::alg
