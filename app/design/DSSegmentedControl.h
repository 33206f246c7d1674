#pragma once

#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

// A row of text segments in a capsule track with a selection pill that slides from segment
// to segment. Options are any values; a title function names them. The selection belongs to
// the caller: the control reports a user's choice with selectionChanged and shows whatever
// setSelection gives it (an option not among the options shows no pill).
// Keyboard: Left/Right move one segment (no wrap-around), Home/End jump to the ends.
class DSSegmentedControl : public QWidget {
  Q_OBJECT
 public:
  using TitleFunction = std::function<QString(const QVariant&)>;

  DSSegmentedControl(const QVariantList& options, TitleFunction title, QWidget* parent = nullptr);
  // Options that are their own titles.
  explicit DSSegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

  void setOptions(const QVariantList& options, TitleFunction title);
  // A symbol before each segment's title; an empty name leaves the segment text alone.
  void setSymbols(TitleFunction symbol);
  QVariantList options() const { return options_; }

  QVariant selection() const { return selection_; }
  void setSelection(const QVariant& option);
  // Index of the selection among the options, or -1.
  int selectedIndex() const;

  void setControlHeight(qreal height);
  qreal controlHeight() const { return height_; }
  void setEqualWidth(bool equal);
  void setAccentSelection(bool accent);
  void setAccessibilityLabel(const QString& label);
  // How the control takes the focus while enabled (a disabled one takes none).
  void setEnabledFocusPolicy(Qt::FocusPolicy policy);

  QRectF segmentRect(int index) const;
  // The pill where it is drawn now (mid-slide while animating); empty without a pill.
  QRectF pillRect() const;
  bool isAnimating() const { return slide_.state() == QAbstractAnimation::Running; }
  QFont titleFont(bool selected) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void selectionChanged(const QVariant& option);
  // Every click on a segment, the selected one too.
  void segmentClicked(const QVariant& option);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void select(int index);
  int segmentAt(const QPointF& point) const;
  qreal naturalWidth(int index) const;
  qreal segmentPadding() const { return equalWidth_ ? 8 : 11; }
  qreal segmentHeight() const;
  QString symbolOf(int index) const { return symbol_ ? symbol_(options_[index]) : QString(); }
  qreal symbolSide() const { return height_ <= 25 ? 10.5 : 11; }

  QVariantList options_;
  TitleFunction title_;
  TitleFunction symbol_;
  QVariant selection_;
  qreal height_ = 28;
  Qt::FocusPolicy enabledFocus_ = Qt::StrongFocus;
  bool equalWidth_ = false;
  bool accentSelection_ = false;
  int pressedSegment_ = -1;
  std::optional<QRectF> slidingPill_;
  QVariantAnimation slide_;
};
