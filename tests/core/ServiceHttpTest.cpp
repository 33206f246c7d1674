#include "core/ServiceHttp.h"
#include "core/ServiceOrigin.h"

#include "AnswersEverything.h"
#include "EventLoop.h"
#include "FakeService.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Sample {
  qint64 totalFiles = 0;
  std::optional<QString> hint;
  template <class F>
  void fields(F& f) {
    f.required("totalFiles", totalFiles);
    f.optional("hint", hint);
  }
};

// A typed request holds a record only for a 200 (or, when asked, any HTTP status) whose body
// decodes strictly; otherwise the raw reply tells what came instead.
TEST(ServiceHttp, TypedRequestsDecodeStrictly) {
  FakeService fake;
  const QUrl url = ServiceHttp::endpoint(fake.baseUrl(), "api/sample");
  struct Case {
    const char* name;
    FakeService::Reply reply;
    bool anyStatus;
    std::optional<qint64> totalFiles;
    bool unreadable;
  };
  const Case cases[] = {
      {"200 with the record", {200, R"({"total_files":12,"hint":"x"})"}, false, 12, false},
      {"200 missing a required key", {200, R"({"hint":"x"})"}, false, std::nullopt, true},
      {"200 with a wrong type", {200, R"({"total_files":"12"})"}, false, std::nullopt, true},
      {"200 that is no JSON", {200, "busy"}, false, std::nullopt, true},
      {"an error status is not read", {503, R"({"total_files":12})"}, false, std::nullopt, false},
      {"an error status read when asked", {403, R"({"total_files":3})"}, true, 3, false},
      {"an unreadable error body when asked", {403, "{}"}, true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    fake.on("GET", "api/sample", c.reply);
    fake.on("POST", "api/sample", c.reply);
    const ServiceHttp::JsonOptions options{.anyStatus = c.anyStatus};
    const JsonReply<Sample> got = await(ServiceHttp::getJson<Sample>(url, 5s, options));
    const JsonReply<Sample> posted = await(ServiceHttp::postJson<Sample>(url, QJsonObject{{"a", 1}}, 5s, options));
    const JsonReply<Sample> empty = await(ServiceHttp::postEmptyJson<Sample>(url, 5s, options));
    for (const JsonReply<Sample>* reply : {&got, &posted, &empty}) {
      EXPECT_EQ(reply->http.status, c.reply.status) << c.name;
      EXPECT_EQ(reply->value ? std::optional(reply->value->totalFiles) : std::nullopt, c.totalFiles) << c.name;
      EXPECT_EQ(reply->isUnreadable(), c.unreadable) << c.name;
    }
  }
  const auto bodies = fake.requests("POST", "api/sample");
  EXPECT_EQ(bodies[0].body, R"({"a":1})");
  EXPECT_EQ(bodies[0].headers.value("content-type"), "application/json");
  EXPECT_TRUE(bodies[1].body.isEmpty());

  // Replies come seconds past the time-outs they are to meet or miss: a loaded machine keeps
  // the test's event loop waiting for a while now and then.
  fake.on("GET", "api/slow", {200, R"({"total_files":1})", 3s});
  const JsonReply<Sample> capped =
      await(ServiceHttp::getJson<Sample>(ServiceHttp::endpoint(fake.baseUrl(), "api/slow"), 5s, {.whole = 300ms}));
  EXPECT_TRUE(capped.http.timedOut);
  EXPECT_FALSE(capped.value);
  EXPECT_FALSE(capped.isUnreadable());
}

// The idle timeout alone lets a slow reply through; a whole-request cap ends it, as a time-out.
TEST(ServiceHttp, WholeRequestCapEndsASlowReply) {
  FakeService fake;
  fake.on("GET", "api/watcher/status", {200, R"({"ok":true})", 3s});
  const QUrl url = ServiceHttp::endpoint(fake.baseUrl(), "api/watcher/status");

  const HttpReply answered = await(ServiceHttp::get(url, 20s));
  EXPECT_EQ(answered.status, 200);

  // Had the cap not ended it, the reply would have come, whole.
  const HttpReply capped = await(ServiceHttp::get(url, 20s, ServiceHttp::CachePolicy::ReloadIgnoringLocalCache, 300ms));
  EXPECT_FALSE(capped.isHttp());
  EXPECT_TRUE(capped.timedOut);
  EXPECT_EQ(capped.errorText, "请求超时。");
}

// A reply that waits on work over many files (a GPS write, an undo, a duplicate clean-up) comes
// only when the work is done: its idle time grows with the files, so a large batch is not given
// up on, and told as failed, while the service goes on to finish it.
TEST(ServiceHttp, TheIdleTimeOfWorkOverFilesGrowsWithTheFiles) {
  FakeService fake;
  fake.on("POST", "api/map/assign-gps", {200, R"({"updated":40})", 3s});
  const QUrl url = ServiceHttp::endpoint(fake.baseUrl(), "api/map/assign-gps");
  const HttpReply few = await(ServiceHttp::postJson(url, {}, ServiceHttp::forFiles(300ms, 0, 50ms)));
  EXPECT_TRUE(few.timedOut);
  const HttpReply many = await(ServiceHttp::postJson(url, {}, ServiceHttp::forFiles(300ms, 200, 50ms)));
  EXPECT_EQ(many.status, 200) << many.errorText.toStdString();
  // A service that stopped answering is still given up on within a day, however many files.
  EXPECT_EQ(ServiceHttp::forFiles(120s, 5'000'000, 1s), std::chrono::hours(24));
  EXPECT_EQ(ServiceHttp::forFiles(90s, -3, 1s), 90s);
}

// The token goes to the service's own loopback address only, never to a URL a caller hands in,
// and only to a port where the service proved itself.
TEST(ServiceHttp, TheAccessTokenGoesToTheLoopbackServiceOnly) {
  for (int port : {8792, 18000, 9000}) ServiceOrigin::trust(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
  const std::vector<std::pair<const char*, bool>> cases{
      {"http://127.0.0.1:8792/api/gallery", true},
      {"http://localhost:18000/api/thumbnail?path=/a.jpg", true},
      {"http://[::1]:9000/", true},
      {"http://127.0.0.1:8793/api/gallery", false},
      {"https://127.0.0.1:8792/", false},
      {"http://example.com/a.jpg", false},
      {"http://127.0.0.1.example.com/a.jpg", false},
      {"http://u:p@127.0.0.1:8792/", false},
      {"http://192.168.1.10:8792/", false},
      {"file:///tmp/a.jpg", false},
  };
  for (const auto& [url, carries] : cases) EXPECT_EQ(ServiceOrigin::carriesToken(QUrl(url)), carries) << url;
  ServiceOrigin::distrust(QUrl("http://127.0.0.1:8792"));
  EXPECT_FALSE(ServiceOrigin::carriesToken(QUrl("http://127.0.0.1:8792/api/gallery")));
}

// A request made with the token just before its port lapsed is called off. Qt's network thread
// connects later than the request is made: here it waits for a free connection (six are taken by
// a listener that never answers), and when they free up the port is already someone else's.
TEST(ServiceHttp, ARequestMadeJustBeforeItsPortLapsedNeverReachesTheNextListener) {
  const FakeService writesTheToken;
  ASSERT_FALSE(ServiceHttp::accessToken().isEmpty());
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const quint16 port = silent.serverPort();
  const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
  std::vector<QTcpSocket*> held;
  QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
    while (QTcpSocket* socket = silent.nextPendingConnection()) held.push_back(socket);
  });
  std::vector<QCoro::Task<HttpReply>> occupying;
  for (int i = 0; i < 6; ++i) occupying.push_back(ServiceHttp::getWithoutToken(ServiceHttp::endpoint(base, "api/gallery"), 10s));
  ASSERT_TRUE(runUntil([&] { return held.size() == 6; }));

  ServiceOrigin::trust(base);
  auto withToken = ServiceHttp::get(ServiceHttp::endpoint(base, "api/gallery"), 10s);
  ServiceOrigin::lapse(base);
  drainEvents();

  silent.close();
  AnswersEverything next(port);
  ASSERT_TRUE(next.isListening());
  for (QTcpSocket* socket : held) socket->abort();

  EXPECT_FALSE(await(std::move(withToken)).isOk());
  for (auto& task : occupying) await(std::move(task));
  EXPECT_FALSE(next.received.toLower().contains("x-orvane-token")) << next.received.toStdString();
  ServiceOrigin::distrust(base);
}

// A request still on its way when the application ends goes with it, and Qt's HTTP thread with
// its manager: left to that thread, a request went on into Qt's network code after the process had
// destroyed its globals, and crashed it. Whether the service never answers, or closes the
// connection unanswered as it stops (the HTTP thread then waits on the application's thread for
// the body to send again).
TEST(ServiceHttp, ARequestInFlightEndsWithTheApplication) {
  for (const QString& ending : {QString(), QStringLiteral("closes")}) {
    SCOPED_TRACE(ending.toStdString());
    QProcess driver;
    driver.start(QStringLiteral(ORVANE_REQUEST_AT_EXIT_DRIVER), ending.isEmpty() ? QStringList() : QStringList{ending});
    ASSERT_TRUE(driver.waitForFinished(60000));
    EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = driver.readAllStandardError();
    EXPECT_EQ(driver.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("invalid type")) << errors.toStdString();
  }
}

}  // namespace
