#include "SettingsTab.h"

namespace SettingsTabs {

const QList<SettingsTab>& allCases() {
  static const QList<SettingsTab> all{SettingsTab::shortcuts, SettingsTab::keyboard, SettingsTab::onboarding,
                                      SettingsTab::system, SettingsTab::online};
  return all;
}

QString rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::shortcuts:
      return QStringLiteral("shortcuts");
    case SettingsTab::keyboard:
      return QStringLiteral("keyboard");
    case SettingsTab::onboarding:
      return QStringLiteral("onboarding");
    case SettingsTab::system:
      return QStringLiteral("system");
    case SettingsTab::online:
      return QStringLiteral("online");
  }
  return {};
}

std::optional<SettingsTab> fromRaw(const QString& raw) {
  for (SettingsTab tab : allCases()) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

QString title(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::shortcuts:
      return QStringLiteral("快捷应用");
    case SettingsTab::keyboard:
      return QStringLiteral("键盘快捷键");
    case SettingsTab::onboarding:
      return QStringLiteral("新手引导");
    case SettingsTab::system:
      return QStringLiteral("权限与数据");
    case SettingsTab::online:
      return QStringLiteral("联网服务");
  }
  return {};
}

}  // namespace SettingsTabs
