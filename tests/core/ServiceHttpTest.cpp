#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "FakeService.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The idle timeout alone lets a slow reply through; a whole-request cap ends it, as a time-out.
TEST(ServiceHttp, WholeRequestCapEndsASlowReply) {
  FakeService fake;
  fake.on("GET", "api/watcher/status", {200, R"({"ok":true})", 1500ms});
  const QUrl url = ServiceHttp::endpoint(fake.baseUrl(), "api/watcher/status");

  const HttpReply answered = await(ServiceHttp::get(url, 5s));
  EXPECT_EQ(answered.status, 200);

  QElapsedTimer clock;
  clock.start();
  const HttpReply capped = await(ServiceHttp::get(url, 5s, ServiceHttp::CachePolicy::ReloadIgnoringLocalCache, 300ms));
  EXPECT_LT(clock.elapsed(), 1200);
  EXPECT_FALSE(capped.isHttp());
  EXPECT_TRUE(capped.timedOut);
  EXPECT_EQ(capped.errorText, "请求超时。");
}

}  // namespace
