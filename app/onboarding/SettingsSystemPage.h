#pragma once

#include <QWidget>

class DSPillButton;
class DSThemePreviewSelector;
class NativeSettingsModel;

// The settings window's system tab: the appearance (applied to every window at once), the
// states of folder access, file access and the photo library with their settings pages and a
// recheck, the local service's address, and the data folder, the service log and the startup
// diagnostics.
class SettingsSystemPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSystemPage(NativeSettingsModel& model, QWidget* parent = nullptr);
  DSThemePreviewSelector* themeSelector() const { return theme_; }
  DSPillButton* recheckButton() const { return recheck_; }
  DSPillButton* diagnosticsButton() const { return diagnostics_; }

 private:
  DSThemePreviewSelector* theme_;
  DSPillButton* recheck_;
  DSPillButton* diagnostics_;
};
