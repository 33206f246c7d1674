#pragma once

#include <QWidget>

// The guide's fourth page: where the library's filters are and what the space bar and the
// other keys do in the four workspaces where they differ. Read-only.
class OnboardingShortcutsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingShortcutsPage(QWidget* parent = nullptr);
};
