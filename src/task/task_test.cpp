// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "task/chan.h"
#include "task/rwlock.h"
#include "task/select.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "testing/poll.h"

using namespace std::chrono_literals;

namespace task {
namespace {

using testing_support::Eventually;

TEST(Spawn, RunsTasksThatBlockOnEachOtherInPairs) {
  constexpr int kPairs = 5000;
  WaitGroup wg;
  wg.Add(2 * kPairs);
  std::atomic<int> received{0};
  for (int i = 0; i < kPairs; ++i) {
    auto ch = std::make_shared<Chan<int>>();
    // The receiver is spawned first and blocks until its partner arrives.
    Spawn([ch, &received, &wg] {
      if (ch->Recv()) received.fetch_add(1);
      wg.Done();
    });
    Spawn([ch, i, &wg] {
      ch->Send(i);
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(received.load(), kPairs);
}

TEST(Spawn, ReusesIdleThreads) {
  for (int i = 0; i < 50; ++i) {
    Done d;
    Spawn([&d] { d.Fire(); });
    d.Wait();
  }
  // Sequential tasks need very few threads.
  EXPECT_LT(PoolThreads(), 40u);
}

TEST(Chan, RendezvousServesSendersInArrivalOrder) {
  Chan<int> ch;
  for (int i = 0; i < 5; ++i) {
    Spawn([&, i] { ch.Send(i); });
    // Wait until sender i is parked before starting the next one.
    ASSERT_TRUE(Eventually([&] { return ch.WaitingSenders() == static_cast<std::size_t>(i + 1); }));
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ch.Recv(), i);
}

TEST(Chan, ReceiversServedInArrivalOrder) {
  Chan<int> ch;
  std::vector<std::shared_ptr<Chan<int>>> outs;
  for (int i = 0; i < 4; ++i) {
    auto out = std::make_shared<Chan<int>>(1);
    outs.push_back(out);
    Spawn([&ch, out] { out->Send(*ch.Recv()); });
    ASSERT_TRUE(
        Eventually([&] { return ch.WaitingReceivers() == static_cast<std::size_t>(i + 1); }));
  }
  for (int i = 0; i < 4; ++i) ch.Send(10 * i);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(outs[i]->Recv(), 10 * i);
}

TEST(Chan, SendWaitsForReceiver) {
  Chan<int> ch;
  std::atomic<bool> sent{false};
  Spawn([&] {
    ch.Send(7);
    sent = true;
  });
  ASSERT_TRUE(Eventually([&] { return ch.WaitingSenders() == 1u; }));
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(ch.Recv(), 7);
  EXPECT_TRUE(Eventually([&] { return sent.load(); }));
}

TEST(Chan, BufferedAcceptsUpToCapacity) {
  Chan<std::string> ch(2);
  EXPECT_TRUE(ch.TrySend("a"));
  EXPECT_TRUE(ch.TrySend("b"));
  EXPECT_FALSE(ch.TrySend("c"));
  EXPECT_EQ(ch.Len(), 2u);
  EXPECT_EQ(ch.TryRecv(), "a");
  EXPECT_EQ(ch.TryRecv(), "b");
  EXPECT_EQ(ch.TryRecv(), std::nullopt);
}

TEST(Chan, CloseReleasesWaitingSendersAndReceivers) {
  Chan<int> in, out;
  WaitGroup wg;
  std::atomic<int> failedSends{0}, closedRecvs{0};
  wg.Add(6);
  for (int i = 0; i < 3; ++i) {
    Spawn([&] {
      if (!in.Send(1)) failedSends++;
      wg.Done();
    });
    Spawn([&] {
      if (!out.Recv()) closedRecvs++;
      wg.Done();
    });
  }
  ASSERT_TRUE(Eventually([&] { return in.WaitingSenders() == 3u && out.WaitingReceivers() == 3u; }));
  in.Close();
  out.Close();
  wg.Wait();
  EXPECT_EQ(failedSends.load(), 3);
  EXPECT_EQ(closedRecvs.load(), 3);
  // After close: sends fail at once, buffered values still drain.
  EXPECT_FALSE(in.Send(2));
  Chan<int> buf(2);
  buf.Send(5);
  buf.Close();
  EXPECT_EQ(buf.Recv(), 5);
  EXPECT_EQ(buf.Recv(), std::nullopt);
}

TEST(Select, TakesTheReadyCase) {
  Chan<int> a(1), b(1);
  b.Send(3);
  int got = 0;
  int idx = Select()
                .Recv<int>(a, [&](auto v) { got = *v; })
                .Recv<int>(b, [&](auto v) { got = *v; })
                .Wait();
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(got, 3);
}

TEST(Select, IsFairBetweenReadyCases) {
  Chan<int> a(1000), b(1000);
  for (int i = 0; i < 1000; ++i) {
    a.Send(i);
    b.Send(i);
  }
  int counts[2] = {0, 0};
  for (int i = 0; i < 1000; ++i) counts[Select().Recv(a).Recv(b).Wait()]++;
  EXPECT_GT(counts[0], 350);
  EXPECT_GT(counts[1], 350);
}

TEST(Select, DeadlineAndDefault) {
  Chan<int> a;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Select().Recv(a).Timeout(30ms).Wait(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
  EXPECT_EQ(Select().Recv(a).Default().Wait(), 1);
  // A past deadline fires at once when nothing is ready.
  EXPECT_EQ(Select().Recv(a).Deadline(t0).Wait(), 1);
}

// Of two deadlines the earlier one fires, whichever was given first; the
// later one never does. (The later one is seconds away: a select that kept
// it would only return then, with the wrong callback.)
TEST(Select, TheEarlierOfTwoDeadlinesFires) {
  struct Case {
    const char* what;
    std::chrono::milliseconds first, second;
    const char* fires;
    int index;  // cases in the order added: the channel, then the deadlines
  };
  const Case cases[] = {
      {"near, then far", 20ms, 5000ms, "first", 1},
      {"far, then near", 5000ms, 20ms, "second", 2},
      {"past, then far", -1000ms, 5000ms, "first", 1},
      {"far, then past", 5000ms, -1000ms, "second", 2},
  };
  for (const auto& c : cases) {
    Chan<int> a;
    std::string fired;
    const auto now = std::chrono::steady_clock::now();
    const int index = Select()
                          .Recv(a)
                          .Deadline(now + c.first, [&] { fired += "first"; })
                          .Deadline(now + c.second, [&] { fired += "second"; })
                          .Wait();
    EXPECT_EQ(fired, c.fires) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
}

TEST(Select, SendCaseHandsValueToReceiver) {
  Chan<int> a;
  Done finished;  // the select still leaves a's queue after the hand-off
  Spawn([&] {
    Select().Send(a, 42).Timeout(10s).Wait();
    finished.Fire();
  });
  EXPECT_EQ(a.Recv(), 42);
  finished.Wait();
}

TEST(Select, OnlyOneCaseFiresWhenManySendersRace) {
  // Many selects each wait on two channels; every value sent is received
  // exactly once.
  Chan<int> a, b;
  constexpr int kN = 400;
  std::atomic<int> sum{0};
  WaitGroup wg;
  wg.Add(kN);
  for (int i = 0; i < kN; ++i) {
    Spawn([&] {
      Select()
          .Recv<int>(a, [&](auto v) { sum += *v; })
          .Recv<int>(b, [&](auto v) { sum += *v; })
          .Wait();
      wg.Done();
    });
  }
  Spawn([&] {
    for (int i = 0; i < kN / 2; ++i) a.Send(1);
  });
  Spawn([&] {
    for (int i = 0; i < kN / 2; ++i) b.Send(1);
  });
  wg.Wait();
  EXPECT_EQ(sum.load(), kN);
}

TEST(ClearSignal, ReachesCurrentWaitersOnly) {
  ClearSignal clear;
  std::atomic<int> woken{0};
  WaitGroup wg;
  wg.Add(3);
  for (int i = 0; i < 3; ++i) {
    Spawn([&] {
      clear.Wait();
      woken++;
      wg.Done();
    });
  }
  ASSERT_TRUE(Eventually([&] { return clear.Waiting() == 3u; }));
  EXPECT_EQ(clear.Broadcast(), 3u);
  wg.Wait();
  EXPECT_EQ(woken.load(), 3);
  // A task that starts waiting after the broadcast is not released by it.
  EXPECT_FALSE(clear.WaitUntil(std::chrono::steady_clock::now() + 20ms));
  EXPECT_EQ(clear.Epoch(), 1u);
}

TEST(ClearSignal, EndsASelectWaitingOnAChannel) {
  ClearSignal clear;
  Chan<int> never;
  Done finished;
  std::atomic<int> idx{-1};
  Spawn([&] {
    idx = Select().Recv(never).Clear(clear).Wait();
    finished.Fire();
  });
  ASSERT_TRUE(Eventually([&] { return clear.Waiting() == 1u; }));
  clear.Broadcast();
  finished.Wait();
  EXPECT_EQ(idx.load(), 1);
  // The select removed itself from the channel it no longer waits on.
  EXPECT_EQ(never.WaitingReceivers(), 0u);
}

TEST(Done, StaysFired) {
  Done d;
  EXPECT_FALSE(d.Fired());
  d.Fire();
  d.Fire();
  d.Wait();
  d.Wait();
  EXPECT_TRUE(d.Fired());
  EXPECT_EQ(Select().OnDone(d).Timeout(10s).Wait(), 0);
}

TEST(RWLock, WriterGetsInUnderAStreamOfReaders) {
  RWLock lk;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        std::shared_lock r(lk);
        reads++;
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  ASSERT_TRUE(Eventually([&] { return reads.load() > 20; }));
  Done written;
  Spawn([&] {
    for (int i = 0; i < 20; ++i) {
      std::unique_lock w(lk);
    }
    written.Fire();
  });
  // A starved writer fails here; stopping the readers then lets it finish.
  const bool got = Select().OnDone(written).Timeout(30s).Wait() == 0;
  stop = true;
  for (auto& t : readers) t.join();
  written.Wait();
  EXPECT_TRUE(got) << "the writer waited 30 s behind a stream of readers";
}

TEST(RWLock, ReadersShareWritersExclude) {
  RWLock lk;
  std::shared_lock a(lk);
  EXPECT_TRUE(lk.try_lock_shared());
  lk.unlock_shared();
  EXPECT_FALSE(lk.try_lock());
  a.unlock();
  EXPECT_TRUE(lk.try_lock());
  EXPECT_FALSE(lk.try_lock_shared());
  lk.unlock();
}

}  // namespace
}  // namespace task
