// The one place where the builder uses threads: items are worked on by several threads at once
// (reading and checking pictures), and their results handed to one consumer in item order
// (writing them into the package), with only a bounded window of results held at a time.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The threads a check may use: every core, at least one.
inline unsigned DefaultWorkThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs Work(I) for I in 0..Count-1 on Threads threads and Consume(I, Result) on the calling
// thread in order of I. A result is held from its making until its consuming; a new item is
// started only while the items started and not yet consumed stay within Window and their Cost
// within Budget (the item the consumer waits for always starts). An exception from Work or
// Consume stops the work: the items not yet started never start, and it is rethrown here once
// every thread has ended.
template <class TResult>
void RunInOrder(std::size_t Count, unsigned Threads, std::size_t Window, std::uint64_t Budget,
                const std::function<std::uint64_t(std::size_t)>& Cost,
                const std::function<TResult(std::size_t)>& Work,
                const std::function<void(std::size_t, TResult&)>& Consume) {
  if (Count == 0) return;
  Threads = std::max(1u, unsigned(std::min<std::size_t>(Threads, Count)));
  Window = std::max<std::size_t>(Window, 1);
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::optional<TResult>> Results(Count);
  std::size_t NextStart = 0, NextConsume = 0;
  std::uint64_t CostInFlight = 0;
  bool Stop = false;
  std::exception_ptr Failure;

  const auto Worker = [&] {
    std::unique_lock<std::mutex> L(Lock);
    for (;;) {
      Changed.wait(L, [&] {
        if (Stop || NextStart >= Count) return true;
        if (NextStart == NextConsume) return true;
        return NextStart - NextConsume < Window && CostInFlight + Cost(NextStart) <= Budget;
      });
      if (Stop || NextStart >= Count) return;
      const std::size_t I = NextStart++;
      const std::uint64_t C = Cost(I);
      CostInFlight += C;
      L.unlock();
      std::optional<TResult> R;
      try {
        R.emplace(Work(I));
      } catch (...) {
        L.lock();
        if (!Failure) Failure = std::current_exception();
        Stop = true;
        Changed.notify_all();
        return;
      }
      L.lock();
      Results[I] = std::move(R);
      Changed.notify_all();
    }
  };
  std::vector<std::thread> Pool;
  for (unsigned T = 0; T < Threads; ++T) Pool.emplace_back(Worker);

  {
    std::unique_lock<std::mutex> L(Lock);
    while (NextConsume < Count) {
      Changed.wait(L, [&] { return Stop || Results[NextConsume].has_value(); });
      if (Stop) break;
      std::optional<TResult> R = std::move(Results[NextConsume]);
      Results[NextConsume].reset();
      L.unlock();
      try {
        Consume(NextConsume, *R);
      } catch (...) {
        L.lock();
        if (!Failure) Failure = std::current_exception();
        Stop = true;
        Changed.notify_all();
        break;
      }
      R.reset();
      L.lock();
      CostInFlight -= Cost(NextConsume);
      ++NextConsume;
      Changed.notify_all();
    }
  }
  for (std::thread& T : Pool) T.join();
  if (Failure) std::rethrow_exception(Failure);
}
