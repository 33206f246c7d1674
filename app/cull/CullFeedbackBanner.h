#pragma once

#include "CullFeedback.h"

#include <QMargins>
#include <QWidget>

// The store's toast as a floating banner: the kind's symbol and colour, up to two lines of
// text. It takes no clicks, so the controls under it stay usable.
class CullFeedbackBanner : public QWidget {
  Q_OBJECT
 public:
  explicit CullFeedbackBanner(QWidget* parent = nullptr);

  void setFeedback(const CullFeedback& feedback);
  const CullFeedback& feedback() const { return feedback_; }

  static QString symbol(CullFeedback::Kind kind);
  static QColor color(CullFeedback::Kind kind);

  // The banner's size for its text, at most `maxWidth` wide, with room for its shadow
  // around the capsule (shadowMargins).
  QSize sizeFor(int maxWidth) const;
  static QMargins shadowMargins();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textRect(const QRectF& bounds) const;
  CullFeedback feedback_;
};
