#pragma once

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// Runs the event loop until the condition holds or the time is up; true when it held.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Runs the event loop for a while.
void runFor(std::chrono::milliseconds duration);
// Delivers everything already posted (events, zero-time timers, deferred deletes) and what that
// posts in turn, without waiting for anything due later: what a "nothing else happens" check runs first.
void drainEvents();
// Runs the event loop until a single-shot timer of this interval, started now, has fired: every
// single-shot timer started before it with the same or a shorter interval has fired by then,
// whatever the load. What a "nothing happens when its timer is due" check runs first.
void runPastTimer(std::chrono::milliseconds interval);

// Waits for a task while running the event loop.
template <class T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}
