#include "desktop/AppLaunch.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;

// "api/macos/open" in process, over private application folders holding a fake viewer that
// records its arguments and its environment.
class AppOpenRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    savedDirs = qgetenv("XDG_DATA_DIRS");
    // The system folders stay: the MIME database lives there.
    qputenv("XDG_DATA_DIRS", (tmp.path() + "/xdg:/usr/local/share:/usr/share").toUtf8());
    record = tmp.filePath("argv.txt");
    const QString viewer = tmp.filePath("viewer");
    ASSERT_TRUE(fixtures::writeFile(viewer, "#!/bin/sh\n{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; "
                                            "printf 'env %s\\n' \"${PYTHONPATH-unset}\"; } > '" +
                                                record.toUtf8() + "'\n"));
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFile::ExeOwner);
    entry = tmp.path() + "/xdg/applications/viewer.desktop";
    ASSERT_TRUE(fixtures::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer.toUtf8() +
                                               " %f\nMimeType=image/jpeg;\n"));
    ASSERT_TRUE(fixtures::writeJpeg(tmp.filePath("shots/a b$(touch pwned).jpg"), 40, 30));
  }
  void TearDown() override { qputenv("XDG_DATA_DIRS", savedDirs); }
  QJsonObject open(const QString& file, const QString& app) {
    const HttpReply reply = await(ServiceHttp::postJson(service.url("api/macos/open"),
                                                         {{"file_path", file}, {"app_bundle_path", app}}, 30s));
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return QJsonDocument::fromJson(reply.body).object();
  }

  QTemporaryDir tmp;
  QTemporaryDir data;
  InProcessService service{data.path()};
  QByteArray savedDirs;
  QString record;
  QString entry;
};

TEST_F(AppOpenRoutesTest, OpensThePhotoAsOneArgumentWithoutOurEnvironment) {
  qputenv("PYTHONPATH", "/service/site-packages");
  const QString photo = tmp.filePath("shots/a b$(touch pwned).jpg");
  const QJsonObject reply = open(photo, entry);
  EXPECT_EQ(reply.value("success"), true) << reply.value("detail").toString().toStdString();
  qunsetenv("PYTHONPATH");
  ASSERT_TRUE(runUntil([&] { return QFileInfo(record).size() > 0; }, 5s));
  runFor(100ms);
  QFile got(record);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(got.readAll()), "arg " + photo + "\nenv unset\n");
  EXPECT_FALSE(QFile::exists(tmp.filePath("shots/pwned")));
}

TEST_F(AppOpenRoutesTest, RefusesEntriesOutsideTheApplicationFoldersNonMediaAndTerminals) {
  const QString photo = tmp.filePath("shots/a b$(touch pwned).jpg");
  const QString stray = tmp.filePath("Downloads/viewer.desktop");
  ASSERT_TRUE(fixtures::writeFile(stray, "[Desktop Entry]\nType=Application\nName=X\nExec=/bin/true %f\n"));
  const QString terminal = tmp.path() + "/xdg/applications/term.desktop";
  ASSERT_TRUE(fixtures::writeFile(terminal, "[Desktop Entry]\nType=Application\nName=T\nExec=/bin/true %f\nTerminal=true\n"));
  ASSERT_TRUE(fixtures::writeFile(tmp.filePath("shots/run.sh"), "#!/bin/sh\n"));
  struct Case {
    QString file, app;
  };
  for (const Case& c : std::vector<Case>{{photo, stray},
                                         {photo, terminal},
                                         {photo, tmp.path() + "/xdg/applications/../../Downloads/viewer.desktop"},
                                         {tmp.filePath("shots/run.sh"), entry},
                                         {tmp.filePath("shots"), entry},
                                         {tmp.filePath("shots/missing.jpg"), entry},
                                         {photo, tmp.path() + "/xdg/applications/none.desktop"}}) {
    const QJsonObject reply = open(c.file, c.app);
    EXPECT_EQ(reply.value("success"), false) << c.file.toStdString() << " " << c.app.toStdString();
  }
  runFor(200ms);
  EXPECT_FALSE(QFile::exists(record));
  const HttpReply bad = await(ServiceHttp::postJson(service.url("api/macos/open"), {{"file_path", photo}}, 30s));
  EXPECT_EQ(bad.status, 400);
}

}  // namespace
