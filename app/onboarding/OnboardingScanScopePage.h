#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class DSPillButton;
class OnboardingGuideModel;
class OnboardingScopeCard;

// The guide's third page: the default scan scope (a folder, the personal photo folders or
// every user file), the custom scope's folder and the first scan, which only its start button
// starts.
class OnboardingScanScopePage : public QWidget {
  Q_OBJECT
 public:
  OnboardingScanScopePage(OnboardingGuideModel& model, std::function<void()> chooseFolder, QWidget* parent = nullptr);

  // In the order "custom", "full_mac", "full_disk".
  const QList<OnboardingScopeCard*>& cards() const { return cards_; }
  DSPillButton* folderButton() const { return folderButton_; }
  DSPillButton* startButton() const { return startButton_; }

 private:
  QList<OnboardingScopeCard*> cards_;
  DSPillButton* folderButton_;
  DSPillButton* startButton_;
};
