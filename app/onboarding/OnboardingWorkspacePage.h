#pragma once

#include <QWidget>

class OnboardingGuideModel;

// The guide's last page: the nine workspaces as tiles, where the in-page hints and the guide
// can be brought back, and whether a scan was started from the guide. The tiles only inform.
class OnboardingWorkspacePage : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingWorkspacePage(const OnboardingGuideModel& model, QWidget* parent = nullptr);
};
