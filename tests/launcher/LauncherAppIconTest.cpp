#include "launcher/LauncherAppIcon.h"
#include "launcher/NativeLauncherApp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// An installed entry in the test's applications folder, with the given Icon line.
QString installEntry(const QString& id, const QString& iconLine) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  QDir().mkpath(folder);
  QFile entry(folder + "/" + id + ".desktop");
  EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true %f\n" + iconLine.toUtf8());
  return entry.fileName();
}

// An application whose icon the desktop's theme lacks (or that names none) is shown with the
// generic application symbol, never the theme's "missing" glyph; a record without an installed
// entry has no icon (its tile shows the abbreviation).
TEST(LauncherAppIcon, AMissingIconGetsTheGenericSymbol) {
  const QIcon generic = LauncherAppIcon::generic();
  ASSERT_FALSE(generic.isNull());
  EXPECT_FALSE(generic.availableSizes().isEmpty() && generic.name().isEmpty());

  EXPECT_FALSE(LauncherAppIcon::named(QStringLiteral("orvane-no-such-icon-anywhere")).has_value());
  EXPECT_FALSE(LauncherAppIcon::named(QStringLiteral("/nowhere/icon.png")).has_value());
  EXPECT_FALSE(LauncherAppIcon::named(QString()).has_value());

  struct Case {
    const char* id;
    const char* iconLine;
  };
  for (const Case c : {Case{"imagemagick-like", "Icon=orvane-no-such-icon-anywhere\n"}, Case{"no-icon", ""},
                       Case{"gone-file", "Icon=/nowhere/icon.png\n"}}) {
    NativeLauncherApp app;
    app.name = QString::fromLatin1(c.id);
    app.bundlePath = installEntry(app.name, QString::fromLatin1(c.iconLine));
    const auto icon = LauncherAppIcon::of(app);
    ASSERT_TRUE(icon.has_value()) << c.id;
    EXPECT_EQ(icon->cacheKey(), generic.cacheKey()) << c.id;
    QFile::remove(app.bundlePath);
  }

  NativeLauncherApp uninstalled;
  uninstalled.bundlePath = QStringLiteral("/usr/share/applications/orvane-not-there.desktop");
  EXPECT_FALSE(LauncherAppIcon::of(uninstalled).has_value());
}

}  // namespace
