#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "tools/udbtool/Processors.h"

namespace vorenta::udbtool {

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  // The mask covers the processor group the process runs in.
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
    return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

}  // namespace vorenta::udbtool
