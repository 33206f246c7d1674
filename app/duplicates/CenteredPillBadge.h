#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

// One line of text centred in a capsule: the role and extra-count badges of a tile and the
// "可释放" pill of a card. Its width follows its text (re-measured only when the text changes);
// its height is fixed. Being a label, it reads its text to assistive technologies.
class CenteredPillBadge : public QLabel {
  Q_OBJECT
 public:
  CenteredPillBadge(const QFont& font, DynamicColor textColor, qreal hPad, qreal height, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setFill(DynamicColor fill);
  // Text width plus the padding on both sides, by the fixed height.
  QSize intrinsicSize() const { return intrinsic_; }
  QSize sizeHint() const override { return intrinsic_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DynamicColor textColor_;
  DynamicColor fill_ = DynamicColor::fixed(Qt::transparent);
  qreal hPad_;
  QSize intrinsic_;
};
