#pragma once

#include "CoreServiceProcess.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace coreclient {

// A client of a real orvane-core that sends its token with every request, as the application's
// requests do.
inline httplib::Client of(const CoreServiceProcess& service, int readTimeoutSeconds = 120) {
  httplib::Client c("127.0.0.1", service.port());
  c.set_default_headers({{"X-Orvane-Token", service.token().toStdString()}});
  c.set_read_timeout(readTimeoutSeconds, 0);
  return c;
}

// The JSON object of a reply, which must have come with the expected status.
inline QJsonObject replyOf(const httplib::Result& res, int expected) {
  EXPECT_TRUE(res) << "no reply";
  if (!res) return {};
  EXPECT_EQ(res->status, expected) << res->body;
  return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
}

}  // namespace coreclient
