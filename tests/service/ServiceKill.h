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

// Kills a real orvane-core (SIGKILL) the first time `seen` holds, looked at only while the service
// is stopped (SIGSTOP) and killed before it goes on: what `seen` found is what the kill leaves. The
// service runs on in short steps between looks. False when it was never seen (killed all the same).
bool killWhenSeen(qint64 pid, const std::function<bool()>& seen);

}  // namespace servicekill
