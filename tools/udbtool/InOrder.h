#pragma once
// Work done on several threads and taken back in order: InOrder runs
// produce(i) for i = 0 .. count-1 on `threads` threads and hands each result
// to consume(i, result) on the calling thread, in the order of i. At most
// two results per thread wait to be taken, so that memory stays flat however
// large `count` is.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "storage/jet/ThreadSafety.h"

namespace vorenta::udbtool {

// The results made and not yet taken, each in its place of a window of
// `window` places (result i at i % window); the bookkeeping of InOrder,
// under one mutex that the compiler checks (-Wthread-safety).
template <typename Result>
class OrderedResults {
 public:
  OrderedResults(std::size_t count, std::size_t window) : count_(count), waiting_(window) {}

  // The next i to make, once its place is free; nullopt when every i is
  // begun or Stop() was called.
  std::optional<std::size_t> Begin() VORENTA_EXCLUDES(mutex_) {
    jet::MutexLock lock(mutex_);
    while (!stop_ && next_ != count_ && next_ >= taken_ + waiting_.size()) room_.wait(mutex_);
    if (stop_ || next_ == count_) return std::nullopt;
    return next_++;
  }
  void Put(std::size_t i, Result result) VORENTA_EXCLUDES(mutex_) {
    jet::MutexLock lock(mutex_);
    waiting_[i % waiting_.size()] = std::move(result);
    if (i == taken_) ready_.notify_one();
  }
  // Result i, once it is made; i must be the one after the last taken.
  Result Take(std::size_t i) VORENTA_EXCLUDES(mutex_) {
    std::optional<Result> result;
    {
      jet::MutexLock lock(mutex_);
      std::optional<Result>& place = waiting_[i % waiting_.size()];
      while (!place.has_value()) ready_.wait(mutex_);
      result.swap(place);
      taken_ = i + 1;
    }
    room_.notify_one();  // one more result may now be made
    return std::move(*result);
  }
  // No i begins any more.
  void Stop() VORENTA_EXCLUDES(mutex_) {
    {
      jet::MutexLock lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
  }

 private:
  jet::Mutex mutex_;
  // Each waits for one thing only, so that a change wakes no one in vain:
  // the calling thread for the result it takes next, the others for room.
  std::condition_variable_any ready_;
  std::condition_variable_any room_;
  const std::size_t count_;
  std::vector<std::optional<Result>> waiting_ VORENTA_GUARDED_BY(mutex_);
  std::size_t next_ VORENTA_GUARDED_BY(mutex_) = 0;   // the first i no thread has begun
  std::size_t taken_ VORENTA_GUARDED_BY(mutex_) = 0;  // the first i not yet taken
  bool stop_ VORENTA_GUARDED_BY(mutex_) = false;
};

// The objects of results that were taken (a part's buffer), kept for the
// results made after them: one used again costs neither an allocation nor
// fresh memory. Threads take and give them back at once.
template <typename T>
class Spares {
 public:
  // One given back before, or else what `make` makes.
  template <typename Make>
  std::unique_ptr<T> Take(Make make) VORENTA_EXCLUDES(mutex_) {
    {
      jet::MutexLock lock(mutex_);
      if (!spare_.empty()) {
        std::unique_ptr<T> object = std::move(spare_.back());
        spare_.pop_back();
        return object;
      }
    }
    return make();
  }
  void Give(std::unique_ptr<T> object) VORENTA_EXCLUDES(mutex_) {
    jet::MutexLock lock(mutex_);
    spare_.push_back(std::move(object));
  }

 private:
  jet::Mutex mutex_;
  std::vector<std::unique_ptr<T>> spare_ VORENTA_GUARDED_BY(mutex_);
};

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
  OrderedResults<Result> results(count, 2 * std::size_t{threads});
  const auto work = [&] {
    while (const std::optional<std::size_t> i = results.Begin()) results.Put(*i, produce(*i));
  };
  std::vector<std::jthread> pool;
  // Declared after the pool, so it runs first on the way out: the threads
  // are told to stop before they are joined.
  struct StopOnExit {
    OrderedResults<Result>& results;
    ~StopOnExit() { results.Stop(); }
  } stopOnExit{results};
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

  for (std::size_t i = 0; i < count; ++i) {
    Result result = results.Take(i);
    consume(i, result);
  }
}

}  // namespace vorenta::udbtool
