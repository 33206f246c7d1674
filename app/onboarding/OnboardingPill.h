#pragma once

#include "design/DynamicColor.h"

#include <QFont>
#include <QWidget>

// A short text on a filled capsule: the guide's tags and state badges.
class OnboardingPill : public QWidget {
  Q_OBJECT
 public:
  OnboardingPill(const QString& text, const QFont& font, DynamicColor textColor, DynamicColor fill, qreal insetX,
                 qreal insetY, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QFont font_;
  DynamicColor textColor_;
  DynamicColor fill_;
  qreal insetX_;
  qreal insetY_;
};
