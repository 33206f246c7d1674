/*
 * Installs a fake viewer that records its arguments, then checks which paths count as media, which
 * applications are offered for them and what reaches the viewer. open() returns an empty optional
 * on success and a value when it refuses. The viewer runs as a separate process, so the test waits
 * for its record before reading it.
 */
#include "platform/DesktopApplications.h"

#include "EventLoop.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Creates absent parent folders and adds the extra permissions to those the file already has. The
// file is closed first, so a script is complete before anything runs it.
QString write(const QString& path, const QByteArray& text, QFile::Permissions extra = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  file.close();
  if (extra) file.setPermissions(file.permissions() | extra);
  return path;
}

TEST(DesktopApplicationsTest, OnlyMediaFilesAreOpenedAndAsOneArgumentWithoutAShell) {
  QTemporaryDir tmp;
  // A shell would split this name at the spaces and run "touch x", leaving the file x that is
  // looked for at the end. The content is not a real JPEG, so the name has to mark it as media.
  const QString photo = write(tmp.filePath("a b$(touch x);c.jpg"), "jpeg");
  const QString script = write(tmp.filePath("run.sh"), "#!/bin/sh\necho hi\n", QFile::ExeOwner);
  const QString record = tmp.filePath("argv.txt");
  // The fake viewer writes each argument it got on a line of its own.
  const QString viewer = write(tmp.filePath("viewer"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                       record.toUtf8() + "'\n", QFile::ExeOwner);
  const QString entry = write(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + "/fake-viewer.desktop",
                              "[Desktop Entry]\nType=Application\nName=Fake Viewer\nExec=" + viewer.toUtf8() +
                                  " %f\nMimeType=image/jpeg;\n");

  struct Case {
    QString path;
    bool media;
  };
  for (const Case& c : std::vector<Case>{{photo, true}, {script, false}, {tmp.path(), false}, {entry, false},
                                         {QStringLiteral("relative.jpg"), false}, {tmp.filePath("missing.jpg"), false}}) {
    EXPECT_EQ(DesktopApplications::isMediaFile(c.path), c.media) << c.path.toStdString();
  }
  EXPECT_TRUE(DesktopApplications::open(entry, script).has_value());
  EXPECT_TRUE(DesktopApplications::forFile(script).empty());

  bool listed = false;
  // Other applications on the machine may be listed as well, so one match is enough.
  for (const auto& app : DesktopApplications::forFile(photo)) listed = listed || app.name == QStringLiteral("Fake Viewer");
  EXPECT_TRUE(listed);
  EXPECT_FALSE(DesktopApplications::open(entry, photo).has_value());
  ASSERT_TRUE(runUntil([&] { return QFileInfo(record).size() > 0; }));
  QFile got(record);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  // One line holding the whole path shows that the viewer got exactly one argument.
  EXPECT_EQ(QString::fromUtf8(got.readAll()), photo + "\n");
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
  EXPECT_TRUE(DesktopApplications::open(tmp.filePath("nothing.desktop"), photo).has_value());
}

}  // namespace
