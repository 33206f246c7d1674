#pragma once

#include <QString>

#include <cstdint>

// The map's opt-in performance records: counters of what the canvas does, the durations of its
// syncs, a watchdog of main-thread stalls, all appended as timestamped lines to a log. On only when
// the environment holds ORVANE_MAP_PERF (any value, empty too); off, every call returns at once.
// Callable from any thread.
namespace MapPerf {

bool enabled();
void increment(const QString& name, std::uint64_t by = 1);
// One canvas sync in microseconds: a "sync slow" line above 200 ms, a snapshot every tenth sync.
void recordSync(std::uint64_t us);
// Writes the message, then a counter snapshot.
void event(const QString& message);
// "snapshot sync=… sig=… add=… remove=… overlay=… select=… camera=… stalls=… syncAvgUs=… syncMaxUs=…".
QString dump();
// Starts the main-thread stall watchdog once; later calls do nothing.
void startWatchdog();
// Where the records go: map_perf.log in the program's data folder.
QString logPath();

// Tests: switch the records on or off, write them elsewhere, and start counting from zero.
void configureForTesting(bool enabled, const QString& logPath);
std::uint64_t countForTesting(const QString& name);

}  // namespace MapPerf
