#pragma once

#include <QWidget>

// The guide's fifth page: every deletion asks first and goes to the Trash; how four
// workspaces protect and restore data. Read-only; its cards grow a little under the pointer.
class OnboardingSafetyPage : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingSafetyPage(QWidget* parent = nullptr);
};
