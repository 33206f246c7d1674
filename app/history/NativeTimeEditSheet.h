#pragma once

#include "history/TimeEditRecords.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class DSClampedLabel;
class DSSegmentedControl;
class DSSwitch;
class HistoryPlainButton;
class NativeDurationWheel;
class NativeOffsetWheelCard;
class NativeTimeEditStore;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TimeEditSampleCard;

// The sheet in which the capture times of a gallery selection change: the mode (shift all by
// one duration, or set all to one moment), the time, whether file times follow, a preview of
// the first seven files, the apply with its live result, and the undo. It owns its store and
// sends nothing itself; closing it cancels nothing (a running job goes on in the service, and
// the store follows it to its end before it goes).
class NativeTimeEditSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{640, 720};
  static constexpr int kShownSamples = 7;

  NativeTimeEditSheet(QStringList paths, int groupCount, QUrl baseUrl, std::function<void()> onClose,
                      Clock* clock = nullptr, QWidget* parent = nullptr);
  ~NativeTimeEditSheet() override;

  // The moment of the set mode: the day at the hour and minute in `zone`; in a gap of a
  // daylight-saving change the first time after it, and the first of a repeated hour.
  static QDateTime targetMoment(QDate day, int hour, int minute, const QTimeZone& zone);
  // "延后 1 天 30 分钟", "提前 2 天" or "未设置偏移"; numbers in the user's locale.
  static QString offsetSummary(bool earlier, int days, int hours, int minutes);
  // "yyyy年M月d日 HH:mm" in the zone of the moment.
  static QString setSummary(const QDateTime& moment);

  NativeTimeEditStore& store() const { return *store_; }
  TimeEditMode mode() const { return mode_; }
  void setMode(TimeEditMode mode);
  qint64 effectiveDays() const { return offsetEarlier_ ? -days_ : days_; }
  qint64 effectiveHours() const { return offsetEarlier_ ? -hours_ : hours_; }
  qint64 effectiveMinutes() const { return offsetEarlier_ ? -minutes_ : minutes_; }
  bool isNeutral() const { return days_ == 0 && hours_ == 0 && minutes_ == 0; }
  QDateTime targetMoment() const;
  void setTarget(QDate day, int hour, int minute);
  bool updateFileTime() const { return updateFileTime_; }

  // The parts, for tests and the QA probe.
  QString subtitle() const;
  DSSegmentedControl& modeControl() const { return *modeControl_; }
  NativeOffsetWheelCard& offsetCard() const { return *offsetCard_; }
  QWidget& setSection() const { return *setSection_; }
  QLabel& setSummaryLabel() const { return *setSummary_; }
  QPushButton& todayButton() const { return *today_; }
  HistoryPlainButton& previewButton() const { return *previewButton_; }
  QPushButton& applyButton() const { return *apply_; }
  QPushButton& undoButton() const { return *undo_; }
  HistoryPlainButton& closeButton() const { return *close_; }
  DSSwitch& fileTimeSwitch() const { return *fileTime_; }
  QLabel& placeholder() const { return *placeholder_; }
  QLabel& countLine() const { return *countLine_; }
  TimeEditSampleCard& sampleCard() const { return *samples_; }
  QWidget& resultPanel() const { return *result_; }
  QLabel& resultTitle() const { return *resultTitle_; }
  QLabel& resultCounts() const { return *resultCounts_; }
  DSClampedLabel& resultError() const { return *resultError_; }
  QProgressBar& resultBar() const { return *resultBar_; }
  QLabel& errorLine() const { return *error_; }
  DSClampedLabel& noticeLabel() const { return *notice_; }

  void startPreview();
  void startApply();
  void startUndo();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildContent();
  QWidget* buildFooter();
  void refresh();
  void refreshStateTexts();
  // Scrolls the content so that the targets show, once the layout has placed them.
  void reveal(std::vector<QPointer<QWidget>> targets);

  QStringList paths_;
  int groupCount_;
  std::function<void()> onClose_;
  NativeTimeEditStore* store_;

  TimeEditMode mode_ = TimeEditMode::offset;
  bool offsetEarlier_ = false;
  int days_ = 0;
  int hours_ = 0;
  int minutes_ = 0;
  QDate targetDate_;
  int targetHour_ = 0;
  int targetMinute_ = 0;
  bool updateFileTime_ = true;

  DSSegmentedControl* modeControl_ = nullptr;
  QLabel* modeDescription_ = nullptr;
  QWidget* setSection_ = nullptr;
  QDateEdit* dateEdit_ = nullptr;
  QPushButton* today_ = nullptr;
  NativeDurationWheel* hourWheel_ = nullptr;
  NativeDurationWheel* minuteWheel_ = nullptr;
  QLabel* setSummary_ = nullptr;
  NativeOffsetWheelCard* offsetCard_ = nullptr;
  DSSwitch* fileTime_ = nullptr;
  HistoryPlainButton* previewButton_ = nullptr;
  QLabel* placeholder_ = nullptr;
  TimeEditSampleCard* samples_ = nullptr;
  QLabel* countLine_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  // What the next store change of a started operation brings into view.
  bool revealPreview_ = false;
  bool revealResult_ = false;
  bool revealUndo_ = false;
  QWidget* result_ = nullptr;
  QLabel* resultTitle_ = nullptr;
  QLabel* resultPercent_ = nullptr;
  QProgressBar* resultBar_ = nullptr;
  QLabel* resultCounts_ = nullptr;
  DSClampedLabel* resultError_ = nullptr;
  QLabel* error_ = nullptr;
  DSClampedLabel* notice_ = nullptr;
  QPushButton* undo_ = nullptr;
  HistoryPlainButton* close_ = nullptr;
  QPushButton* apply_ = nullptr;
};

// The card of preview samples: a header row and one row per sample, at most seven.
class TimeEditSampleCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kTimeColumn = 130;

  explicit TimeEditSampleCard(QWidget* parent = nullptr);
  void setSamples(std::vector<TimeEditSample> samples);
  int rowCount() const { return static_cast<int>(samples_.size()); }
  int dividerCount() const { return rowCount() > 0 ? rowCount() - 1 : 0; }
  // Column 0 the file name, 1 the old time, 2 the new time, as shown.
  QString cellText(int row, int column) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal headerHeight() const;
  qreal rowHeight() const;
  std::vector<TimeEditSample> samples_;
};
