#pragma once

#include "cull/NativeCullStore.h"

#include "CullJson.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "QStringPrinter.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// A cull store over the fake service, on virtual time.
class CullStoreFixture : public ::testing::Test {
 protected:
  // Opens a session through a load, as the workspace does.
  void open(const QJsonObject& session) {
    fake.on("GET", "api/cull/session/" + session["id"].toString(), {200, culljson::bytes(session)});
    fake.on("GET", "api/macos/apps", {200, R"({"apps":[]})"});
    await(store.loadSession(session["id"].toString()));
    ASSERT_TRUE(store.current());
  }
  // The bodies of the requests sent for method and path, as JSON objects, in order.
  std::vector<QJsonObject> bodies(const QString& method, const QString& path) const {
    std::vector<QJsonObject> out;
    for (const auto& r : fake.requests(method, path)) out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  }

  FakeService fake;
  ManualClock clock;
  NativeCullStore store{fake.baseUrl(), clock};
};
