#pragma once

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1, for the benchmarks.
long processStatusKiB(const char* field);
