#pragma once

#include <QWidget>

class DSPillButton;
class OnboardingGuideModel;
class QPushButton;

// The guide's second page: the three kinds of file access, the states of the two that need a
// permission (the service's file-access answer, the photo library's consent) and the buttons
// to their settings. It never asks for a permission itself.
class OnboardingPermissionPage : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingPermissionPage(OnboardingGuideModel& model, QWidget* parent = nullptr);

  DSPillButton* recheckButton() const { return recheck_; }
  QPushButton* fdaSettingsButton() const { return fdaSettings_; }
  QPushButton* photosSettingsButton() const { return photosSettings_; }

 private:
  DSPillButton* recheck_;
  QPushButton* fdaSettings_ = nullptr;
  QPushButton* photosSettings_ = nullptr;
};
