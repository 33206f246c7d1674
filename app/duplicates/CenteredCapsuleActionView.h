#pragma once

#include <QAbstractButton>

// The capsule button of a card ("清理 N 个副本"): a symbol and a title on an accent-tinted
// capsule. It dims while pressed and to 0.45 while disabled; it takes no keyboard focus.
class CenteredCapsuleActionView : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kPillHeight = 28;
  static constexpr int kHPad = 12;
  static constexpr int kIconGap = 5;

  explicit CenteredCapsuleActionView(const QString& symbolName, QWidget* parent = nullptr);

  // Sets the title (and the accessible name) and measures it, only when it changed.
  void setTitle(const QString& title);
  // The width the owner lays the capsule out with.
  int intrinsicWidth() const { return intrinsicWidth_; }
  QSize sizeHint() const override { return {intrinsicWidth_, kPillHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  int intrinsicWidth_ = 120;
};
