#pragma once

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1, for the benchmarks.
long processStatusKiB(const char* field);
// The same from another file of that form, such as /proc/self/smaps_rollup ("Anonymous:").
long procFileKiB(const char* file, const char* field);
