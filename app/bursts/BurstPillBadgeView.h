#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// A capsule badge with one line of text; its owner sets the colours and places it at its
// intrinsic size.
class BurstPillBadgeView : public QWidget {
 public:
  BurstPillBadgeView(const QFont& font, qreal hPad, qreal height, QWidget* parent = nullptr);

  // Nothing changes (no new size) when the text is the one shown.
  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setColors(const QColor& background, const QColor& textColor);
  QSize intrinsicSize() const { return intrinsic_; }
  // Paints the badge at rect, for owners that draw it themselves.
  void paintAt(QPainter& painter, const QRectF& rect) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font_;
  qreal hPad_;
  QSize intrinsic_;
  QString text_;
  QColor background_;
  QColor textColor_;
};
