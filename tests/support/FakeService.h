#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// A scriptable stand-in for the core service on a free loopback port: per method and path
// a status, a body and a delay (or a sequence of them), and a record of every request. Unless
// scripted, it answers the service's proof of identity for the user's token.
class FakeService {
 public:
  struct Reply {
    int status = 200;
    QByteArray body = "{}";
    std::chrono::milliseconds delay{0};
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
  };
  struct Request {
    QString method;
    QString path;                                // without the leading slash: "api/gallery"
    QList<std::pair<QString, QString>> query;    // decoded, in the order sent
    QByteArray rawTarget;                        // the request target as sent
    QByteArray body;
    QMap<QString, QString> headers;              // lower-case names
  };

  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const { return port_; }
  QUrl baseUrl() const;

  // Replies for method + path; a sequence is used in order and its last reply repeats.
  void on(const QString& method, const QString& path, Reply reply);
  void onSequence(const QString& method, const QString& path, std::vector<Reply> replies);
  // The reply for method + path to a request whose query holds every one of `items` (decoded),
  // before the path's own script: where requests race, which one gets which reply follows from
  // what each asks, not from the order in which they arrive. Scripting the same items again
  // replaces their reply.
  void onQuery(const QString& method, const QString& path, QList<std::pair<QString, QString>> items, Reply reply);

  // Answers what no script names (else a 404 "not scripted"); called on the server's threads
  // under the fake's lock, so it may not call the fake.
  void onOther(std::function<std::optional<Reply>(const Request&)> answer);
  // The most requests it was answering at the same time.
  int peakConcurrency() const { return peak_; }
  // The same for one method and path alone.
  int peakConcurrency(const QString& method, const QString& path) const;

  // Delivers what the program has posted, then has a request of its own answered through the
  // program's HTTP client: whatever the program asked before has reached the fake by then. What a
  // "nothing is asked" check runs first. The marker request is not recorded.
  void awaitAskedSoFar();

  std::vector<Request> requests() const;
  std::vector<Request> requests(const QString& method, const QString& path) const;
  int count(const QString& method, const QString& path) const;
  void clearRequests();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  int port_ = -1;
  mutable std::mutex mutex_;
  std::map<QString, std::vector<Reply>> scripts_;
  struct QueryScript {
    QString route;
    QList<std::pair<QString, QString>> items;
    Reply reply;
  };
  std::vector<QueryScript> queryScripts_;
  std::map<QString, size_t> served_;
  std::function<std::optional<Reply>(const Request&)> other_;
  std::vector<Request> requests_;
  std::atomic<int> running_{0};
  std::atomic<int> peak_{0};
  std::map<QString, int> runningOf_;  // by method and path, under mutex_
  std::map<QString, int> peakOf_;
};
