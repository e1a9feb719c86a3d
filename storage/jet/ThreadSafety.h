#pragma once
// Clang's thread-safety annotations (-Wthread-safety), as macros that vanish
// on compilers without them, and a mutex and a lock that carry them: the
// standard library's carry them only in some libraries. With the
// annotations the compiler checks that what a mutex guards is touched only
// with the mutex held.

#include <mutex>

#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(capability)
#define VORENTA_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef VORENTA_THREAD_ANNOTATION
#define VORENTA_THREAD_ANNOTATION(x)
#endif

#define VORENTA_CAPABILITY(x) VORENTA_THREAD_ANNOTATION(capability(x))
#define VORENTA_SCOPED_CAPABILITY VORENTA_THREAD_ANNOTATION(scoped_lockable)
#define VORENTA_GUARDED_BY(x) VORENTA_THREAD_ANNOTATION(guarded_by(x))
#define VORENTA_REQUIRES(...) VORENTA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VORENTA_ACQUIRE(...) VORENTA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VORENTA_RELEASE(...) VORENTA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VORENTA_EXCLUDES(...) VORENTA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace vorenta::jet {

// std::mutex with the annotations; lock() and unlock() also make it what
// std::condition_variable_any waits with.
class VORENTA_CAPABILITY("mutex") Mutex {
 public:
  void lock() VORENTA_ACQUIRE() { mutex_.lock(); }
  void unlock() VORENTA_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope; Unlock() and Lock() let go of it and take it
// again inside the scope (for work that needs no lock).
class VORENTA_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) VORENTA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() VORENTA_RELEASE() {
    if (held_) mutex_.unlock();
  }
  void Unlock() VORENTA_RELEASE() {
    mutex_.unlock();
    held_ = false;
  }
  void Lock() VORENTA_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
  bool held_ = true;
};

}  // namespace vorenta::jet
