#pragma once
// Work done on several threads and taken back in order: InOrder runs
// produce(i) for i = 0 .. count-1 on `threads` threads and hands each result
// to consume(i, result) on the calling thread, in the order of i. At most
// two results per thread wait to be taken, so that memory stays flat however
// large `count` is.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorenta::udbtool {

// `produce` must not throw (a failure goes into its result). When `consume`
// throws, the threads end after what they began and the exception goes on.
template <typename Result, typename Produce, typename Consume>
void InOrder(std::size_t count, unsigned threads, Produce produce, Consume consume) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Result result = produce(i);
      consume(i, result);
    }
    return;
  }
  const std::size_t window = 2 * std::size_t{threads};
  std::vector<std::optional<Result>> waiting(window);  // result i at i % window
  std::mutex mutex;
  // Each waits for one thing only, so that a change wakes no one in vain:
  // the calling thread for the result it takes next, the others for room.
  std::condition_variable ready;
  std::condition_variable room;
  std::size_t next = 0;   // the first i no thread has begun
  std::size_t taken = 0;  // the first i not yet handed to consume
  bool stop = false;

  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      room.wait(lock, [&] { return stop || next == count || next < taken + window; });
      if (stop || next == count) return;
      const std::size_t i = next++;
      lock.unlock();
      Result result = produce(i);
      lock.lock();
      waiting[i % window] = std::move(result);
      if (i == taken) ready.notify_one();
    }
  };
  std::vector<std::jthread> pool;
  // Declared after the pool, so it runs first on the way out: the threads
  // are told to stop before they are joined.
  struct StopOnExit {
    std::mutex& mutex;
    std::condition_variable& room;
    bool& stop;
    ~StopOnExit() {
      {
        const std::lock_guard lock(mutex);
        stop = true;
      }
      room.notify_all();
    }
  } stopOnExit{mutex, room, stop};
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return waiting[i % window].has_value(); });
      result.swap(waiting[i % window]);
      taken = i + 1;
    }
    room.notify_one();  // one more result may now be made
    consume(i, *result);
  }
}

}  // namespace vorenta::udbtool
