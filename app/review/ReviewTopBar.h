#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class DSActivitySpinner;
class NativeReviewStore;
class NextStepHandoffMenu;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class ReviewSourcePickerPill;

// The deck's top bar: the title "去留" over the group's name and size, the category menu, the
// position counter and progress, and the trailing controls (source, light or dark, next step,
// share) in one container. It measures its own width: from 1000 points on it is one row;
// narrower, two (title and trailing controls, then the menu, counter and progress), and the
// progress bar's length follows the width in both.
class ReviewTopBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kCompactBelow = 1000;
  static constexpr qreal kInitialWidth = 1100;

  explicit ReviewTopBar(NativeReviewStore& store, QWidget* parent = nullptr);

  // Two rows for a measured width between 0 and 1000; one row otherwise.
  static bool isCompactAt(qreal width);
  // The progress bar's length at a measured width.
  static qreal progressWidth(qreal width);

  bool isCompact() const { return isCompactAt(measuredWidth_); }
  qreal measuredWidth() const { return measuredWidth_; }
  QString counterText() const;
  QString groupLine() const;
  QWidget* titleBlock() const { return titleBlock_; }
  QToolButton* categoryButton() const { return categoryButton_; }
  QMenu* categoryMenu() const { return categoryMenu_; }
  QLabel* counter() const { return counter_; }
  QWidget* progress() const { return progress_; }
  QWidget* trailing() const { return trailing_; }
  ReviewSourcePickerPill* sourcePill() const { return sourcePill_; }
  QToolButton* lightSwitch() const { return lightSwitch_; }
  QToolButton* shareButton() const { return shareButton_; }
  NextStepHandoffMenu* handoff() const { return handoff_; }
  DSActivitySpinner* shareSpinner() const { return shareSpinner_; }
  bool isPreparingShare() const { return preparingShare_; }

  // Follows the deck: the group, the position, the front card's share.
  void sync();
  void syncPalette();
  void rebuildCategoryMenu();
  QCoro::Task<> share();

 signals:
  // The light or dark switch was pressed; the page flips the mode with its cross-fade.
  void lightModeToggleRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void syncShareButton();
  void showShareMenu(const QPoint& at);

  NativeReviewStore& store_;
  qreal measuredWidth_ = kInitialWidth;
  bool laidOutCompact_ = false;
  bool laidOut_ = false;
  QVBoxLayout* rows_;
  QHBoxLayout* row1_;
  QHBoxLayout* row2_;
  QWidget* titleBlock_;
  QLabel* title_;
  QLabel* group_;
  QWidget* categoryHolder_;
  QToolButton* categoryButton_;
  QMenu* categoryMenu_;
  QLabel* counter_;
  QWidget* progress_;
  QWidget* trailing_;
  QHBoxLayout* trailingRow_;
  ReviewSourcePickerPill* sourcePill_;
  QToolButton* lightSwitch_;
  NextStepHandoffMenu* handoff_ = nullptr;
  QString handoffTitle_;
  QToolButton* shareButton_;
  DSActivitySpinner* shareSpinner_ = nullptr;
  bool preparingShare_ = false;
};
