#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The program runs on a Linux desktop: its texts name the system album, the file manager, the
// 回收站 (as GNOME and KDE say it in Chinese) and the Ctrl key, never Apple's photo app, iCloud,
// Finder, 废纸篓 or the Mac's key symbols. Code names (ApplePhotoItem, "applePhotos") are not
// texts and stay.
TEST(PlatformWords, NoTextOfTheProgramNamesApplesPlatform) {
  const QDir sources(QStringLiteral(ORVANE_SOURCE_DIR));
  ASSERT_TRUE(sources.exists(QStringLiteral("app"))) << sources.absolutePath().toStdString();
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  static const QRegularExpression apple(QStringLiteral(R"re(苹果|iCloud|Apple |Finder|废纸篓|⌘|⌥|macOS|Mac\b)re"));
  QStringList found;
  int files = 0;
  for (const QString& folder : {QStringLiteral("app"), QStringLiteral("service")}) {
    QDirIterator it(sources.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      ++files;
      int number = 0;
      for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        ++number;
        const QString code = line.trimmed();
        if (code.startsWith(QLatin1String("//")) || code.startsWith(QLatin1String("#include"))) continue;
        for (auto match = literal.globalMatch(line); match.hasNext();) {
          const QString text = match.next().captured(1);
          if (apple.match(text).hasMatch()) {
            found << sources.relativeFilePath(file.fileName()) + QLatin1Char(':') + QString::number(number) + u' ' + text;
          }
        }
      }
    }
  }
  EXPECT_GT(files, 100);
  EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
