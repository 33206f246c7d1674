#include "DesktopFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AppRoutesTest : public DesktopFixture {};

TEST_F(AppRoutesTest, AppsListTheImageApplicationsWithTheDefaultFirst) {
  const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), QStringLiteral("api/macos/apps")), 8s));
  ASSERT_EQ(reply.status, 200);
  const QJsonArray list = QJsonDocument::fromJson(reply.body).object().value("apps").toArray();
  QStringList ids;
  for (const auto& app : list) ids << app.toObject().value("id").toString();
  // Hidden, text-only, missing and terminal entries aside, and those whose command would hand
  // the path to something else's text; the rest by name.
  EXPECT_EQ(ids, (QStringList{"org.example.Viewer", "atlas", "broken", "darktable"})) << reply.body.constData();
  EXPECT_EQ(list[0].toObject(), (QJsonObject{{"id", "org.example.Viewer"},
                                             {"name", "看图"},
                                             {"abbr", "看图"},
                                             {"bundle_path", apps + "/org.example.Viewer.desktop"},
                                             {"theme_color", list[0].toObject().value("theme_color")}}));
  EXPECT_TRUE(QRegularExpression("^#[0-9A-F]{6}$").match(list[0].toObject().value("theme_color").toString()).hasMatch());
  EXPECT_EQ(list[1].toObject().value("abbr"), "At");
  EXPECT_EQ(list[3].toObject().value("theme_color"), "#3D6FB4");
}

TEST_F(AppRoutesTest, OpenStartsTheEntrysProgramWithTheFileAsOneArgument) {
  const HttpReply reply = open(photo, apps + "/sub/../org.example.Viewer.desktop");
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  EXPECT_EQ(QJsonDocument::fromJson(reply.body).object().value("success"), true);
  EXPECT_EQ(recorded(), QStringList{photo});
  QFile env(record + ".env");
  ASSERT_TRUE(env.open(QIODevice::ReadOnly));
  EXPECT_EQ(env.readAll(), "unsetunset");  // without our own environment variables

  QFile::remove(record + ".out");
  ASSERT_EQ(open(photo, apps + "/atlas.desktop").status, 200);
  const QStringList args = recorded();
  ASSERT_EQ(args.size(), 2);
  EXPECT_EQ(args[0], "--open");
  EXPECT_EQ(QUrl(args[1]).toLocalFile(), photo);

  // No file code: the file is appended.
  QFile::remove(record + ".out");
  ASSERT_EQ(open(photo, apps + "/darktable.desktop").status, 200);
  EXPECT_EQ(recorded(), QStringList{photo});
}

TEST_F(AppRoutesTest, OpenRefusesWhatItMustNotStart) {
  // The service's own folder and the Trash are no user places.
  const QString own = service.dataDir() + "/x.jpg";
  ASSERT_TRUE(fixtures::writeJpeg(own, 8, 8));
  const QString trashed = tmp.path() + "/data-home/Trash/files/x.jpg";
  ASSERT_TRUE(fixtures::writeJpeg(trashed, 8, 8));
  const QString stray = tmp.path() + "/Downloads/evil.desktop";
  ASSERT_TRUE(fixtures::writeFile(stray, "[Desktop Entry]\nType=Application\nName=Evil\nExec=" + record.toUtf8() + " %f\n"));
  ASSERT_TRUE(QFile::link(stray, apps + "/linked.desktop"));
  const QString viewer = apps + "/org.example.Viewer.desktop";
  struct Case {
    const char* what;
    QString file, app;
    int status;
  };
  const Case cases[] = {
      {"a file in the service's folder", own, viewer, 403},
      {"a file in the Trash", trashed, viewer, 403},
      {"a file outside any place", "/etc/hostname", viewer, 403},
      {"a path with ..", library + "/../DCIM/a.jpg", viewer, 400},
      {"no photo", library + "/notes.txt", viewer, 400},
      {"a folder", library, viewer, 400},
      {"a missing file", library + "/gone.jpg", viewer, 400},
      {"an entry outside the application folders", photo, stray, 400},
      {"a link in the folder to a stray entry", photo, apps + "/linked.desktop", 400},
      {"an entry that is not installed", photo, apps + "/nothing.desktop", 400},
      {"a terminal application", photo, apps + "/term.desktop", 400},
      {"a program that is not there", photo, apps + "/gone.desktop", 400},
      {"a relative entry", photo, "org.example.Viewer.desktop", 400},
  };
  for (const Case& c : cases) {
    const HttpReply reply = open(c.file, c.app);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.constData();
  }
  // Refused at launch: the path would have become another program's text; an exec that fails.
  for (const char* name : {"shell.desktop", "flag.desktop", "quoted.desktop", "broken.desktop"}) {
    const HttpReply reply = open(photo, apps + "/" + name);
    ASSERT_EQ(reply.status, 200) << name;
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    EXPECT_EQ(body.value("success"), false) << name;
    EXPECT_FALSE(body.value("detail").toString().isEmpty()) << name;
  }
  EXPECT_FALSE(QFile::exists(record + ".out"));
}

TEST_F(AppRoutesTest, OpenWantsAJsonBody) {
  QNetworkRequest request(ServiceHttp::endpoint(service.baseUrl(), QStringLiteral("api/macos/open")));
  request.setRawHeader(ServiceHttp::kTokenHeader, ServiceHttp::accessToken());
  request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
  const QByteArray body = QJsonDocument(QJsonObject{{"file_path", photo}, {"app_bundle_path", apps + "/darktable.desktop"}}).toJson();
  QNetworkReply* reply = ServiceHttp::network().post(request, body);
  ASSERT_TRUE(runUntil([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 415);
  reply->deleteLater();
  EXPECT_FALSE(QFile::exists(record + ".out"));
}

}  // namespace
