#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// An on/off switch with its label before it: a capsule track that fills with the accent when
// on, and a knob that slides to the side in force. The whole control toggles on a click.
// Small control size; it takes no keyboard focus, like the other controls of the pages.
class DSSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr qreal kTrackWidth = 26;
  static constexpr qreal kTrackHeight = 15;

  explicit DSSwitch(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QRectF trackRect() const;
  // 0 with the knob at the off side, 1 at the on side; slides between them.
  qreal knobPosition() const { return knob_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void checkStateSet() override;
  void nextCheckState() override;

 private:
  void slideTo(bool on);

  qreal knob_ = 0;
  QVariantAnimation* slide_;
};
