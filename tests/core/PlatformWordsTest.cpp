#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The program runs on a Linux desktop: its texts name the system album, the file manager, the
// 回收站 (as GNOME and KDE say it in Chinese), the Ctrl key, the folders it reads and the
// devices nearby, never Apple's photo app or its library (照片图库), iCloud, Finder, 废纸篓, 文稿
// (the Mac's Documents), the Mac's keys (⌘, ⌥, ⌫, Return for Enter) or features (full disk
// access, AirDrop, PhotoKit, its privacy settings), nor an identifier of the code in a Chinese
// sentence. Code names (ApplePhotoItem, "applePhotos") and wire names ("api/macos/open_fda")
// are not texts and stay.
TEST(PlatformWords, NoTextOfTheProgramNamesApplesPlatform) {
  const QDir sources(QStringLiteral(ORVANE_SOURCE_DIR));
  ASSERT_TRUE(sources.exists(QStringLiteral("app"))) << sources.absolutePath().toStdString();
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  static const QRegularExpression foreign(
      QStringLiteral(R"re(苹果|iCloud|Apple |Finder|访达|废纸篓|文稿|照片图库|系统照片|照片权限|照片访问权限|⌘|⌥|⌫|\bReturn\b|macOS|Mac\b|完全磁盘访问|AirDrop|隔空投送|PhotoKit|隐私与安全性)re"));
  // A lowerCamelCase word (faceCaptureQuality) inside a Chinese text; "sRGB" names a colour space.
  static const QRegularExpression han(QStringLiteral(R"re(\p{Han})re"));
  static const QRegularExpression identifier(QStringLiteral(R"re((?<![\w./%-])(?!sRGB\b)[a-z][a-z0-9]*[A-Z]\w*)re"));
  // A literal that is one lowerCamelCase word is a code or file-format name ("confirmedPhotoKitPaths").
  static const QRegularExpression codeName(QStringLiteral(R"re(^[a-z][\w.]*$)re"));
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
          if (codeName.match(text).hasMatch()) continue;
          if (foreign.match(text).hasMatch() || (han.match(text).hasMatch() && identifier.match(text).hasMatch())) {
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
