#pragma once
// The processors this process may run on: its affinity mask (set by taskset,
// start /affinity, a container's cpuset), which can be far fewer than the
// machine has. Threads past that count only wait for each other.

namespace vorenta::udbtool {

// At least 1.
unsigned UsableProcessors();

}  // namespace vorenta::udbtool
