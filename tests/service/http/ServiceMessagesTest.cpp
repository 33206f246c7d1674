#include "CoreServiceProcess.h"
#include "MediaFixtures.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Whether a text a client shows is in the user's words: Chinese, and no English phrase (a
// wire word such as a field name may stand in it alone).
bool isUsersWords(const QString& text) {
  static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
  static const QRegularExpression phrase(QStringLiteral("[A-Za-z]{2,}[ ,:;]+[A-Za-z]{2,}"));
  return text.contains(chinese) && !text.contains(phrase);
}

// Representative refusals of every kind a client may show (the request's shape, its values,
// paths, files that cannot be read, the access checks), each answered in the user's words.
TEST(ServiceMessages, RefusalsAreToldInChinese) {
  QTemporaryDir data;
  FreshCoreService service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString photos = data.path() + "/Photos";
  ASSERT_TRUE(fixtures::writeJpeg(photos + "/good.jpg", 40, 30));
  ASSERT_TRUE(fixtures::writeFile(photos + "/broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 this is no picture", 24)));
  ASSERT_TRUE(service.scanFolder(photos));
  ASSERT_TRUE(fixtures::writeJpeg(data.path() + "/Elsewhere/x.jpg", 40, 30));

  const std::string token = service.token().toStdString();
  const std::string host = "127.0.0.1:" + std::to_string(service.port());
  const std::string broken = (photos + "/broken.jpg").toStdString();
  const std::string elsewhere = (data.path() + "/Elsewhere/x.jpg").toStdString();
  const struct {
    const char* name;
    std::string method;
    std::string target;
    std::string body;
    std::string contentType = "application/json";
    httplib::Headers headers = {};
    int status;
  } cases[] = {
      {"a file that cannot be decoded", "GET", "/api/thumbnail?size=280&path=" + httplib::detail::encode_query_param(broken), "", "", {}, 415},
      {"a file outside the library", "GET", "/api/thumbnail?size=280&path=" + httplib::detail::encode_query_param(elsewhere), "", "", {}, 403},
      {"a size that is none", "GET", "/api/thumbnail?size=-3&path=" + httplib::detail::encode_query_param(broken), "", "", {}, 400},
      {"a body that is not JSON", "POST", "/api/macos/trash", "not json", "application/json", {}, 400},
      {"a field of the wrong type", "POST", "/api/macos/trash", R"({"file_paths": "a.jpg"})", "application/json", {}, 400},
      {"a relative path", "POST", "/api/scan/start", R"({"scan_mode": "custom", "folder_path": "Photos"})", "application/json", {}, 400},
      {"an unknown word", "POST", "/api/handoff/resolve", R"({"target": "nowhere", "source": "gallerySelection", "paths": ["/a.jpg"]})", "application/json", {}, 400},
      {"a number out of range", "GET", "/api/places/reverse?lat=100&lon=0", "", "", {}, 400},
      {"a form a page may post", "POST", "/api/macos/open", "file_path=/a.jpg", "text/plain", {}, 415},
      {"no token", "GET", "/api/gallery/progress", "", "", {{"X-Orvane-Token", "0"}}, 401},
      {"a page in a browser", "GET", "/api/gallery/progress", "", "", {{"Origin", "http://evil.example"}}, 403},
      {"another host", "GET", "/api/gallery/progress", "", "", {{"Host", "evil.example"}}, 403},
  };
  for (const auto& c : cases) {
    httplib::Client client("127.0.0.1", service.port());
    httplib::Headers headers{{"Host", host}, {"X-Orvane-Token", token}};
    for (const auto& [name, value] : c.headers) {
      headers.erase(name);
      headers.emplace(name, value);
    }
    const auto res = c.method == "GET" ? client.Get(c.target, headers) : client.Post(c.target, headers, c.body, c.contentType);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    const auto reply = nlohmann::json::parse(res->body, nullptr, false);
    const QString detail = QString::fromStdString(reply.is_object() ? reply.value("detail", "") : "");
    EXPECT_TRUE(isUsersWords(detail)) << c.name << ": " << res->body;
  }
}

}  // namespace
