#pragma once

#include <QPushButton>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

// A vertical wheel for one integer in a closed range: the value between its two neighbours
// above and below. Dragging the numbers, turning the scroll wheel over it or pressing its two
// round buttons changes the value, never beyond the range and without wrapping. The wheel owns
// no value of its own: it shows what setValue gives it and reports a change with valueChanged.
// While the pointer is over it, scrolling turns the wheel and never the page around it. Tab
// reaches the wheel and its buttons; Up and Down step a wheel that has the focus.
class NativeDurationWheel : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kRowHeight = 30;
  static constexpr qreal kCaptionGap = 6;
  // A step rolls the numbers into place; the hover look fades in and out.
  static constexpr int kStepMs = 120;
  static constexpr int kHoverMs = 160;

  NativeDurationWheel(const QString& title, int minimum, int maximum, QWidget* parent = nullptr,
                      qreal bodyWidth = 104, qreal bodyHeight = 150);

  int value() const { return value_; }
  // Shown as given, even outside the range (the centre row is then blank).
  void setValue(int value);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  QString title() const { return title_; }

  // The text of the row `k` rows below the centre (−2 … 2): the number, or a blank outside the range.
  QString rowText(int k) const;
  qreal dragOffset() const { return dragOffset_; }
  qreal scrollAccum() const { return scrollAccum_; }
  bool isHovering() const { return hovering_; }
  // How far the numbers still are from their rest (points, rolling to 0 after a step), and how
  // far the hover look has come in (0 to 1).
  qreal stepOffset() const { return stepRoll_.state() == QAbstractAnimation::Running ? stepRoll_.currentValue().toReal() : 0; }
  qreal hoverAmount() const { return hoverFade_.currentValue().isValid() ? hoverFade_.currentValue().toReal() : 0; }
  QPushButton& upButton() const { return *up_; }
  QPushButton& downButton() const { return *down_; }
  QRectF bodyRect() const;

  // Moves the value by delta, clamped to the range; reports only a real change.
  void step(int delta);

  QSize sizeHint() const override;

 signals:
  void valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshButtons();
  void rollFrom(qreal offset);
  void fadeHover(bool in);
  qreal captionHeight() const;

  QString title_;
  int minimum_;
  int maximum_;
  int value_;
  qreal bodyWidth_;
  qreal bodyHeight_;
  qreal dragOffset_ = 0;
  qreal scrollAccum_ = 0;
  bool hovering_ = false;
  bool dragging_ = false;
  qreal dragStartY_ = 0;
  QPushButton* up_;
  QPushButton* down_;
  QVariantAnimation stepRoll_;
  QVariantAnimation hoverFade_;
};
