/*
 * Runs an HTTP server on a loopback port that records requests and gives the replies a test has
 * scripted. A single handler serves the five registered methods on the server's worker threads,
 * while the test sets scripts and reads records from its own thread, so both sides take mutex_ for
 * the shared maps and lists. Routes are matched as method, space and path, the path without its
 * leading slash. Replies may be delayed, and a registry of fakes being destroyed cuts those delays
 * short.
 */
#include "FakeService.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/ServiceIdentity.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <condition_variable>
#include <set>
#include <stdexcept>

namespace {

QString key(const QString& method, const QString& path) { return method + QLatin1Char(' ') + path; }

// The path of awaitAskedSoFar()'s own request.
constexpr const char* kMarkerPath = "fake/asked-so-far";

// Fakes on their way out: a delayed reply is held back only until its fake goes away, so a reply
// standing for a server that never answers may be given a delay far past any test's wait.
struct Stopping {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<const FakeService*> fakes;
};
Stopping& stopping() {
  static Stopping s;
  return s;
}

}  // namespace

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
  // Like the service, it has a token to prove it holds.
  if (!QFileInfo::exists(Paths::serviceTokenFile())) {
    QDir().mkpath(QFileInfo(Paths::serviceTokenFile()).absolutePath());
    QFile token(Paths::serviceTokenFile());
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    // Eight random 32-bit words give 32 bytes, written as 64 hex digits.
    if (token.open(QIODevice::WriteOnly)) token.write(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    token.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    const int running = ++running_;
    // Raises the peak without a lock. When another thread changes it first, the exchange fails and
    // reloads peak: with 4 running and a peak just moved from 2 to 3, the loop tries again; had it
    // moved to 4, the loop would end.
    for (int peak = peak_; running > peak && !peak_.compare_exchange_weak(peak, running);) {
    }
    Request record;
    record.method = QString::fromStdString(req.method);
    record.rawTarget = QByteArray::fromStdString(req.target);
    record.body = QByteArray::fromStdString(req.body);
    for (const auto& [name, value] : req.headers) {
      record.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    }
    const QByteArray target = record.rawTarget;
    const qsizetype q = target.indexOf('?');
    // Dropping the leading slash makes the path match the form that tests script, such as
    // "api/scan/start".
    record.path = QUrl::fromPercentEncoding(target.left(q < 0 ? target.size() : q)).mid(1);
    if (q >= 0) {
      // Items are split before they are decoded, so an encoded & or = stays inside its value. The
      // first = divides name from value: "a=1=2" gives "a" and "1=2", and a bare "flag" gets an
      // empty value.
      for (const QByteArray& item : target.mid(q + 1).split('&')) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray k = eq < 0 ? item : item.left(eq);
        const QByteArray v = eq < 0 ? QByteArray() : item.mid(eq + 1);
        record.query.append({QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v)});
      }
    }
    Reply reply{404, R"({"detail":"not scripted"})"};
    // The marker leaves before the request is recorded, so requests() and count() do not show it.
    if (record.path == QLatin1String(kMarkerPath)) {
      res.status = 204;
      --running_;
      return;
    }
    const QString route = key(record.method, record.path);
    {
      std::lock_guard lock(mutex_);
      const int side = ++runningOf_[route];
      peakOf_[route] = std::max(peakOf_[route], side);
      requests_.push_back(record);
      // The order of choice is a query script, the route's sequence, the onOther answer, the
      // built-in proof, then 404. A query script matches when the request holds all its items,
      // whatever else it carries; among several matches the one added first wins.
      const auto asked = std::find_if(queryScripts_.begin(), queryScripts_.end(), [&](const QueryScript& script) {
        return script.route == route && std::all_of(script.items.begin(), script.items.end(), [&](const auto& item) {
                 return record.query.contains(item);
               });
      });
      auto it = scripts_.find(route);
      if (asked != queryScripts_.end()) {
        reply = asked->reply;
      } else if (it != scripts_.end() && !it->second.empty()) {
        size_t& index = served_[it->first];
        // The last reply repeats once the sequence is used up: with two replies, requests 1, 2 and
        // 3 get the first, the second and the second again.
        reply = it->second[std::min(index, it->second.size() - 1)];
        ++index;
      } else if (auto answer = other_ ? other_(record) : std::nullopt) {
        // This callback runs on a worker thread with mutex_ held, so other requests wait for it at
        // their own lookup.
        reply = *answer;
      } else if (record.path == QLatin1String("api/service/proof")) {
        // Unless scripted, the fake proves it holds the user's token, as the service does.
        const QByteArray nonce = QUrlQuery(QString::fromLatin1(target.mid(q + 1))).queryItemValue("nonce").toLatin1();
        reply = {200, R"({"service":"orvane-core","proof":")" + ServiceIdentity::proof(ServiceHttp::accessToken(), port_, nonce) + R"("})"};
      }
    }
    // The wait comes after mutex_ is released, so a slow reply does not hold up other routes. The
    // request still counts as running meanwhile, which lets peakConcurrency see requests that
    // overlap during a delay.
    if (reply.delay.count() > 0) {
      std::unique_lock lock(stopping().mutex);
      stopping().changed.wait_for(lock, reply.delay, [this] { return stopping().fakes.contains(this); });
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name.toStdString(), value.toStdString());
    res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    {
      std::lock_guard lock(mutex_);
      --runningOf_[route];
    }
    --running_;
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  server_->Patch(".*", handle);
  // Every reply closes its connection ("Connection: close"), so no kept-alive connection sits
  // idle in a worker when the service stops: stopping then waits only for requests in flight,
  // not for the client to drop its cached connections. A connection that never sends a
  // request is given up after a second.
  server_->set_keep_alive_max_count(1);
  server_->set_keep_alive_timeout(1);
  // The port is bound here, before the thread starts, so port_ is already set when the handler or
  // baseUrl() reads it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("FakeService: no free loopback port");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // A stop() before the listening loop has started would not end it (a loop that could not
  // start leaves nothing to stop).
  while (!server_->is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  {
    std::lock_guard lock(stopping().mutex);
    // The fake is registered under the same mutex the delayed handlers wait with, so a handler
    // either finds it when it checks or is woken by the notify below. Without this step, stopping
    // would last as long as the longest pending delay.
    stopping().fakes.insert(this);
  }
  stopping().changed.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(stopping().mutex);
  // Removal waits until the thread has been joined, as handlers still look this address up until
  // then. Leaving it in would cut delays short for a later fake created at the same address.
  stopping().fakes.erase(this);
}

QUrl FakeService::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

int FakeService::peakConcurrency(const QString& method, const QString& path) const {
  std::lock_guard lock(mutex_);
  const auto it = peakOf_.find(key(method, path));
  return it == peakOf_.end() ? 0 : it->second;
}

void FakeService::awaitAskedSoFar() {
  // Draining first lets requests still queued in the event loop go out ahead of the marker;
  // draining again afterwards delivers what its reply set off. An unanswered marker fails the test
  // but does not throw.
  drainEvents();
  const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(baseUrl(), QLatin1String(kMarkerPath)), std::chrono::seconds(10)));
  if (reply.status != 204) ADD_FAILURE() << "the fake's marker request was not answered";
  drainEvents();
}

void FakeService::on(const QString& method, const QString& path, Reply reply) {
  onSequence(method, path, {std::move(reply)});
}

void FakeService::onSequence(const QString& method, const QString& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  scripts_[key(method, path)] = std::move(replies);
  // Scripting a route again restarts its sequence at the first reply.
  served_[key(method, path)] = 0;
}

void FakeService::onQuery(const QString& method, const QString& path, QList<std::pair<QString, QString>> items,
                          Reply reply) {
  std::lock_guard lock(mutex_);
  const QString route = key(method, path);
  // A script for the same route and the same items in the same order is replaced; a different
  // order counts as another script and is kept beside it.
  std::erase_if(queryScripts_, [&](const QueryScript& script) { return script.route == route && script.items == items; });
  queryScripts_.push_back({route, std::move(items), std::move(reply)});
}

void FakeService::onOther(std::function<std::optional<Reply>(const Request&)> answer) {
  std::lock_guard lock(mutex_);
  other_ = std::move(answer);
}

std::vector<FakeService::Request> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FakeService::Request> FakeService::requests(const QString& method, const QString& path) const {
  std::vector<Request> matching;
  // Works on the copy that requests() returns, so the lock is not held during the comparison.
  for (const auto& r : requests()) {
    if (r.method == method && r.path == path) matching.push_back(r);
  }
  return matching;
}

int FakeService::count(const QString& method, const QString& path) const {
  return static_cast<int>(requests(method, path).size());
}

void FakeService::clearRequests() {
  std::lock_guard lock(mutex_);
  // Clears the records alone: scripts, their positions in a sequence and the concurrency peaks
  // stay as they are.
  requests_.clear();
}
