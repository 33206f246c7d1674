#pragma once

#include <QWidget>

#include <array>

class DSSegmentedControl;
class NativeDurationWheel;
class QLabel;
class QPushButton;

// The offset card of the capture-time sheet: the direction (later or earlier), a line that
// sums the offset up, five quick settings and the day, hour and minute wheels. The card shows
// what setValues gives it and reports the user's changes with valuesChanged; the sheet sums
// the offset up and combines the direction with the amounts.
class NativeOffsetWheelCard : public QWidget {
  Q_OBJECT
 public:
  explicit NativeOffsetWheelCard(QWidget* parent = nullptr);

  void setValues(bool earlier, int days, int hours, int minutes);
  void setSummary(const QString& summary, bool isNeutral);

  bool earlier() const { return earlier_; }
  int days() const { return days_; }
  int hours() const { return hours_; }
  int minutes() const { return minutes_; }
  QString summaryText() const;

  DSSegmentedControl& direction() const { return *direction_; }
  NativeDurationWheel& daysWheel() const { return *wheels_[0]; }
  NativeDurationWheel& hoursWheel() const { return *wheels_[1]; }
  NativeDurationWheel& minutesWheel() const { return *wheels_[2]; }
  // "+1 小时", "−1 小时", "+1 天", "+7 天", "归零".
  QPushButton* quickButton(const QString& title) const;

 signals:
  void valuesChanged(bool earlier, int days, int hours, int minutes);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void set(bool earlier, int days, int hours, int minutes);

  bool earlier_ = false;
  int days_ = 0;
  int hours_ = 0;
  int minutes_ = 0;
  DSSegmentedControl* direction_;
  QLabel* summary_;
  std::array<NativeDurationWheel*, 3> wheels_{};
  std::array<QPushButton*, 5> quick_{};
};
