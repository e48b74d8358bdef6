#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "task/signal.h"
#include "task/spawn.h"
#include "ulvar/pop/pop.h"
#include "vorn/alg/numeric.h"

namespace ulvar::pop {

namespace {

using std::chrono::steady_clock;

// Work shared with helper tasks: they claim slots one at a time until none is
// left. The block is shared with the helpers, so a helper that starts after
// the work is done finds nothing to claim and touches nothing else; rate and
// its context are used only for a claimed slot, while the caller still waits.
struct slotWork {
  std::atomic<std::int64_t> next{0};
  std::int64_t n = 0;
  void (*rate)(void*, std::int64_t) = nullptr;
  void* context = nullptr;
  task::WaitGroup helpers;

  void claimAll() {
    for (;;) {
      const std::int64_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) return;
      rate(context, i);
    }
  }
};

// Helpers are worth starting only when the work left would keep the calling
// task busy well beyond the time it takes to wake one, and each gets a share
// of at least helperShare.
constexpr auto spawnAbove = std::chrono::microseconds(100);
constexpr auto helperShare = std::chrono::microseconds(50);

std::int64_t maxHelpers() {
  static const std::int64_t h = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(std::thread::hardware_concurrency()) - 1, 0, 7);
  return h;
}

// Calls rate(i) once for each i in [0, n). The calling task rates the slots
// in order and, once its timing shows that the rest would take long, lets a
// few pool tasks (never one per slot) claim slots beside it. Returns when
// every call has returned; rate must be safe to run on several tasks at once.
template <class Rate>
void rateSlots(std::int64_t n, Rate& rate) {
  std::shared_ptr<slotWork> work;  // made when helpers join in
  // Stops the helpers' claims and waits for them, also when a rating throws.
  struct joiner {
    std::shared_ptr<slotWork>& w;
    ~joiner() {
      if (!w) return;
      w->next.store(w->n, std::memory_order_relaxed);
      w->helpers.Wait();
    }
  } join{work};

  const auto start = steady_clock::now();
  std::int64_t next = 0;  // the next slot while the caller works alone
  std::int64_t done = 0;
  std::int64_t nextCheck = 4;
  for (;;) {
    const std::int64_t i = work ? work->next.fetch_add(1, std::memory_order_relaxed) : next++;
    if (i >= n) break;
    rate(i);
    if (work || ++done < nextCheck) continue;
    nextCheck *= 2;
    const std::int64_t left = n - next;
    const auto rest = (steady_clock::now() - start) / done * left;
    if (left < 2 || rest < spawnAbove) continue;
    const std::int64_t helpers = std::min({maxHelpers(), left - 1, rest / helperShare});
    if (helpers < 1) continue;
    work = std::make_shared<slotWork>();
    work->next.store(next, std::memory_order_relaxed);
    work->n = n;
    work->rate = [](void* context, std::int64_t slot) { (*static_cast<Rate*>(context))(slot); };
    work->context = &rate;
    work->helpers.Add(static_cast<int>(helpers));
    for (std::int64_t h = 0; h < helpers; ++h) {
      task::Spawn([work] {
        work->claimAll();
        work->helpers.Done();
      });
    }
  }
}

}  // namespace

void Population::GenerateFitness(vorn::alg::Rand& rng) {
  const std::int64_t n = std::max<std::int64_t>(Size, 0);
  const auto slots = static_cast<std::size_t>(n);
  const std::size_t pairs = std::min(TestInputs.size(), TestExpected.size());
  const bool allTests = FitnessTests == static_cast<std::int64_t>(TestInputs.size());

  // Drawn tests are drawn here, slot by slot, so that the draws do not
  // depend on how the ratings are spread over tasks.
  std::vector<TestData> drawnInputs, drawnExpected;
  if (!allTests) {
    drawnInputs.resize(slots);
    drawnExpected.resize(slots);
    for (std::size_t s = 0; s < slots && pairs > 0; ++s) {
      for (std::int64_t t = 0; t < FitnessTests; ++t) {
        const auto k = static_cast<std::size_t>(rng.Below(static_cast<std::int64_t>(pairs)));
        drawnInputs[s].push_back(TestInputs[k]);
        drawnExpected[s].push_back(TestExpected[k]);
      }
    }
  }

  std::vector<std::int64_t> results(slots);
  auto rate = [&](std::int64_t i) {
    const auto s = static_cast<std::size_t>(i);
    results[s] = allTests ? Members[s]->Fitness(TestInputs, TestExpected)
                          : Members[s]->Fitness(drawnInputs[s], drawnExpected[s]);
  };
  rateSlots(n, rate);

  LowFitness = WorstFitness;
  MaxFitness = 0;
  Fitnesses.resize(slots);
  for (std::size_t s = 0; s < slots; ++s) {
    const std::int64_t f = results[s] < 0 ? WorstFitness : results[s];
    LowFitness = std::min(LowFitness, f);
    MaxFitness = std::max(MaxFitness, f);
    Fitnesses[s] = f;
  }
}

std::vector<IndividualPtr> Population::GetElites() const {
  const auto slots = static_cast<std::int64_t>(Fitnesses.size());
  const std::int64_t e = std::clamp<std::int64_t>(Elites, 0, std::min(Size, slots));
  // The first e slots by (fitness, slot), kept in order by insertion: elites
  // are few, so this beats sorting every slot.
  std::vector<std::int64_t> best;
  best.reserve(static_cast<std::size_t>(e) + 1);
  const auto fitness = [this](std::int64_t s) { return Fitnesses[static_cast<std::size_t>(s)]; };
  for (std::int64_t s = 0; s < slots && e > 0; ++s) {
    if (static_cast<std::int64_t>(best.size()) == e && fitness(s) >= fitness(best.back())) continue;
    // Equal fitnesses keep slot order: s goes after every earlier slot of its fitness.
    const auto at =
        std::upper_bound(best.begin(), best.end(), s,
                         [&](std::int64_t a, std::int64_t b) { return fitness(a) < fitness(b); });
    best.insert(at, s);
    if (static_cast<std::int64_t>(best.size()) > e) best.pop_back();
  }
  std::vector<IndividualPtr> elites;
  elites.reserve(best.size());
  for (const std::int64_t s : best) elites.push_back(Members[static_cast<std::size_t>(s)]);
  return elites;
}

std::pair<std::vector<double>, std::vector<double>> Population::Weights(double power) const {
  std::vector<double> weights, sums;
  weights.reserve(Fitnesses.size());
  sums.reserve(Fitnesses.size());
  double sum = 0;
  for (const std::int64_t f : Fitnesses) {
    const double w = std::pow(static_cast<double>(MaxFitness) - static_cast<double>(f) + 1, power);
    weights.push_back(w);
    sum += w;
    sums.push_back(sum);
  }
  return {std::move(weights), std::move(sums)};
}

Best Population::BestMember() const {
  const auto [weights, sums] = Weights(1);
  if (weights.empty() || Members.empty()) return {};
  std::size_t best = 0;
  for (std::size_t s = 1; s < weights.size() && s < Members.size(); ++s) {
    if (weights[s] > weights[best]) best = s;
  }
  return {Members[best], Fitnesses[best]};
}

void Population::Print() const {
  for (const auto& m : Members) m->Print();
}

bool Population::NextGeneration(vorn::alg::Rand& rng) {
  const std::int64_t proportion = std::max<std::int64_t>(Selection->GetParentProportion(), 1);
  const std::int64_t parents = Size / proportion;
  GenerateFitness(rng);
  if (LowFitness <= GoalFitness) return true;

  const std::vector<IndividualPtr> elites = GetElites();
  const auto e = static_cast<std::int64_t>(elites.size());
  const std::int64_t pool = std::min(parents + e, Size);
  if (pool < 1) return false;

  // The rest of the step draws thousands of times and waits for no task:
  // one hold of the generator instead of a lock per draw.
  const auto hold = rng.Hold();

  std::vector<IndividualPtr> chosen = Selection->Select(*this, rng);
  chosen.resize(static_cast<std::size_t>(Size));
  // The elites take the first slots; the winners they displace move behind
  // the other winners (past the last slot they drop out).
  for (std::int64_t i = 0; i < e; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (parents + i < Size) chosen[static_cast<std::size_t>(parents + i)] = chosen[at];
    chosen[at] = elites[at];
  }
  Members = std::move(chosen);

  const auto pairs = Pairing->Pair(*this, pool, rng);
  for (std::int64_t k = pool; k < Size && static_cast<std::size_t>(k - pool) < pairs.size(); ++k) {
    const auto [a, b] = pairs[static_cast<std::size_t>(k - pool)];
    Members[static_cast<std::size_t>(k)] =
        Members[static_cast<std::size_t>(a)]->Crossover(*Members[static_cast<std::size_t>(b)], rng);
  }
  for (std::int64_t k = e; k < Size; ++k) Members[static_cast<std::size_t>(k)]->Mutate(rng);
  return false;
}

bool DemeGroup::NextGeneration(vorn::alg::Rand& rng) {
  const double c = MigrationChance;
  const double whole = c >= 1 ? std::floor(c) : 0;
  std::int64_t migrations = vorn::alg::TruncToInt64(whole);
  if (rng.Uniform() < c - whole) ++migrations;

  const auto count = static_cast<std::int64_t>(Demes.size());
  if (migrations >= 1 && count > 0) {
    for (std::int64_t j = 0; j < count; ++j) {
      std::swap(Demes[static_cast<std::size_t>(j)],
                Demes[static_cast<std::size_t>(rng.Below(j + 1))]);
    }
    for (std::int64_t i = 0; i < migrations; ++i) {
      Population& from = Demes[static_cast<std::size_t>(i % count)];
      Population& to = Demes[static_cast<std::size_t>((i + 1) % count)];
      if (from.Size < 1 || to.Size < 1) continue;
      const auto a = static_cast<std::size_t>(rng.Below(from.Size));
      const auto b = static_cast<std::size_t>(rng.Below(to.Size));
      std::swap(from.Members[a], to.Members[b]);
    }
  }

  bool reached = false;
  for (Population& d : Demes) reached = d.NextGeneration(rng) || reached;
  return reached;
}

Best DemeGroup::BestMember() const {
  Best best;
  for (std::size_t i = 0; i < Demes.size(); ++i) {
    const Best b = Demes[i].BestMember();
    if (i == 0 || b.Fitness < best.Fitness) best = b;
  }
  return best;
}

std::vector<std::int64_t> KeySet_Int_SlInt(
    const std::map<std::int64_t, std::vector<std::int64_t>>& m) {
  std::vector<std::int64_t> keys;
  keys.reserve(m.size());
  for (const auto& [k, v] : m) keys.push_back(k);
  return keys;
}

}  // namespace ulvar::pop
