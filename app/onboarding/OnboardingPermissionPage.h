#pragma once

#include <QWidget>

class DSPillButton;
class OnboardingGuideModel;
class QPushButton;

// The guide's second page: the three kinds of file access, the states of the two that can be
// missing (whether the library's folders can be read, the photo library's consent), a button
// that shows the unreadable folders in the file manager and one to the photo library's
// access settings. It never asks for a permission itself.
class OnboardingPermissionPage : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingPermissionPage(OnboardingGuideModel& model, QWidget* parent = nullptr);

  DSPillButton* recheckButton() const { return recheck_; }
  // None while no folder is known to be unreadable.
  QPushButton* revealFoldersButton() const { return revealFolders_; }
  QPushButton* photosSettingsButton() const { return photosSettings_; }

 private:
  DSPillButton* recheck_;
  QPushButton* revealFolders_ = nullptr;
  QPushButton* photosSettings_ = nullptr;
};
