#pragma once

#include <QWidget>

#include <functional>

class DSPillButton;
class NativeSettingsModel;
class DSSwitch;

// The settings window's guide tab: whether the guide opens at the next start, the count of
// tours seen, replaying the guide, resetting the tours, and the guide's outline.
class SettingsGuidePage : public QWidget {
  Q_OBJECT
 public:
  SettingsGuidePage(NativeSettingsModel& model, std::function<void()> replay, QWidget* parent = nullptr);
  DSSwitch* showAtLaunch() const { return showAtLaunch_; }
  DSPillButton* replayButton() const { return replay_; }
  DSPillButton* resetButton() const { return reset_; }

 private:
  DSSwitch* showAtLaunch_;
  DSPillButton* replay_;
  DSPillButton* reset_;
};
