#pragma once

#include <QString>

#include <chrono>

// Runs the event loop until the work under way has come to rest: none of this thread's requests
// to the service on its way (those an earlier test left behind aside), nothing running on the
// shared worker pool or the program's own pools, and what their answers posted delivered. True when it came to rest within the limit.
// What a check that nothing more happens waits on, rather than a while.
bool runUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(10));

// Empties the cold cache (or one module's folder of it) once nothing runs on the shared worker
// pool: a save an earlier test left running there would land after, and bring back an answer the
// next test does not expect.
void clearColdCache(const QString& module = {});
