#pragma once

#include <QWidget>

#include <functional>

class DSPillButton;
class OnboardingGuideModel;

// The guide's first page: a greeting, the recommended trial of one folder (picking it never
// scans; only the start button does) and what stays on this computer.
class OnboardingWelcomePage : public QWidget {
  Q_OBJECT
 public:
  OnboardingWelcomePage(OnboardingGuideModel& model, std::function<void()> chooseFolder, QWidget* parent = nullptr);

  DSPillButton* folderButton() const { return folderButton_; }
  DSPillButton* startButton() const { return startButton_; }

 private:
  DSPillButton* folderButton_;
  DSPillButton* startButton_;
};
