#ifdef __linux__
#include <sched.h>

#include <cerrno>
#endif

#include <algorithm>
#include <thread>

#include "tools/udbtool/Processors.h"

namespace vorenta::udbtool {

unsigned UsableProcessors() {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
  // A machine of more processors than a cpu_set_t holds needs a larger set.
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (!set) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int error = errno;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(1, count);
    if (error != EINVAL) break;
  }
#endif
  return machine;
}

}  // namespace vorenta::udbtool
