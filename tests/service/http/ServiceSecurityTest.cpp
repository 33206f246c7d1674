#include "CoreServiceProcess.h"

#include <httplib.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Probe {
  std::string host;
  bool withToken;
  std::string origin;
  int status;
};

}  // namespace

TEST(ServiceSecurity, TokenHostAndOriginChecks) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string token = service.token().toStdString();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(QFileInfo(service.dataDir() + "/access-token").permissions() & 0x0077, 0) << "token file is the user's alone";

  const std::string port = std::to_string(service.port());
  const Probe cases[] = {
      {"127.0.0.1:" + port, true, "", 200},
      {"localhost:" + port, true, "", 200},
      {"127.0.0.1:" + port, false, "", 401},
      {"evil.example:" + port, true, "", 403},   // DNS rebinding
      {"127.0.0.1:1", true, "", 403},
      {"127.0.0.1:" + port, true, "http://evil.example", 403},  // a page in a browser
  };
  for (const auto& c : cases) {
    httplib::Client client("127.0.0.1", service.port());
    httplib::Headers headers{{"Host", c.host}};
    if (c.withToken) headers.emplace("X-Orvane-Token", token);
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    const auto res = client.Get("/api/gallery/progress", headers);
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host << " token=" << c.withToken << " origin=" << c.origin;
  }

  httplib::Client wrong("127.0.0.1", service.port());
  const auto res = wrong.Get("/api/gallery/progress", {{"X-Orvane-Token", std::string(64, 'a')}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

TEST(ServiceSecurity, KeepsItsTokenAcrossRestartsAndRefusesNonLoopbackHosts) {
  QTemporaryDir data;
  QByteArray first;
  {
    CoreServiceProcess service(data.path());
    ASSERT_TRUE(service.start());
    first = service.token();
  }
  CoreServiceProcess again(data.path());
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.token(), first);

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANE_HOST", "0.0.0.0");
  env.insert("ORVANE_CORE_DATA_DIR", data.path());
  process.setProcessEnvironment(env);
  process.start(CoreServiceProcess::binary(), {"--server-only"});
  ASSERT_TRUE(process.waitForFinished(5000));
  EXPECT_EQ(process.exitCode(), 2);
}

TEST(ServiceSecurity, ATokenFileThatIsALinkIsRefusedAndItsTargetLeftAlone) {
  QTemporaryDir data;
  const QString target = data.path() + "/elsewhere.txt";
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(64, 'a'));
  file.close();
  ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther));
  ASSERT_TRUE(QDir().mkpath(data.path() + "/core"));
  ASSERT_TRUE(QFile::link(target, data.path() + "/core/access-token"));

  QProcess process;
  CoreServiceProcess::launch(process, data.path() + "/core", CoreServiceProcess::freePort());
  ASSERT_TRUE(process.waitForFinished(5000)) << "the service started over a linked token file";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAll().contains("symbolic link"));
  EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::ReadOther) << "the link's target was changed";
}
