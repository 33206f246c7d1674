#pragma once

#include <QString>

#include <functional>

namespace servicekill {

// Kills a real orvane-core (SIGKILL) at a point of its work that its files or its index show.
// The service is stopped (SIGSTOP) now and then and looked at while it stands still; once
// `reached` holds, the index's write lock is taken before it goes on, so it runs on at most to
// its next record, and it is killed once `then` holds too (at once without it). False when the
// point was never reached (it is killed all the same). The caller waits for its end.
bool killAtRecord(qint64 pid, const QString& indexPath, const std::function<bool()>& reached,
                  const std::function<bool()>& then = {});

}  // namespace servicekill
