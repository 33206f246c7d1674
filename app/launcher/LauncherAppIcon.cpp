#include "LauncherAppIcon.h"

#include "NativeLauncherApp.h"

#include "design/SymbolRegistry.h"
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr const char* kGenericThemeIcon = "application-x-executable";
}  // namespace

std::optional<QIcon> LauncherAppIcon::named(const QString& iconName) {
  if (iconName.isEmpty()) return std::nullopt;
  if (QDir::isAbsolutePath(iconName)) {
    const QIcon icon(iconName);
    if (!QFileInfo(iconName).isFile() || icon.isNull() || icon.availableSizes().isEmpty()) return std::nullopt;
    return icon;
  }
  // A theme that lacks the name may still hand back its "missing image"; only the name itself counts.
  if (!QIcon::hasThemeIcon(iconName)) return std::nullopt;
  const QIcon icon = QIcon::fromTheme(iconName);
  if (icon.isNull() || icon.name() != iconName) return std::nullopt;
  return icon;
}

QIcon LauncherAppIcon::generic() {
  static const QIcon icon = [] {
    if (const auto themed = named(QString::fromLatin1(kGenericThemeIcon))) return *themed;
    // The system grey reads on the light and the dark tiles alike.
    QIcon drawn;
    for (const qreal side : {16.0, 32.0, 64.0, 128.0}) {
      drawn.addPixmap(SymbolRegistry::pixmap(QStringLiteral("app"), side, QColor(142, 142, 147), 2));
    }
    return drawn;
  }();
  return icon;
}

std::optional<QIcon> LauncherAppIcon::of(const NativeLauncherApp& app) {
  const auto installed = DesktopApplications::installed(app.resolvedBundlePath());
  if (!installed) return std::nullopt;
  return named(installed->icon).value_or(generic());
}
