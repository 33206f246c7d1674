#pragma once

#include <QList>
#include <QString>

#include <optional>

// The pages of the settings window, in the order of its tab bar.
enum class SettingsTab { shortcuts, keyboard, onboarding, system, online };

namespace SettingsTabs {
const QList<SettingsTab>& allCases();
QString rawValue(SettingsTab tab);
// Nothing for any other word.
std::optional<SettingsTab> fromRaw(const QString& raw);
QString title(SettingsTab tab);
}  // namespace SettingsTabs
