#pragma once

#include "design/DynamicColor.h"

#include <QWidget>

#include <optional>

// One symbol in a design colour, optionally on a rounded or round badge, for the bars of
// the photo library page. Colours are resolved at paint time.
class GallerySymbolView : public QWidget {
  Q_OBJECT
 public:
  enum class Badge { None, RoundedRect, Circle };

  GallerySymbolView(const QString& symbol, qreal symbolSide, DynamicColor color, QSize frame, QWidget* parent = nullptr);

  void setSymbol(const QString& symbol);
  void setColor(DynamicColor color);
  // The symbol's side inside the frame.
  void setPointSize(qreal side);
  // A filled badge behind the symbol, with an optional stroke inside its border.
  void setBadge(Badge badge, DynamicColor fill, qreal radius = 8, std::optional<DynamicColor> stroke = std::nullopt);
  const QString& symbol() const { return symbol_; }

  QSize sizeHint() const override { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  qreal side_;
  DynamicColor color_;
  QSize frame_;
  Badge badge_ = Badge::None;
  DynamicColor badgeFill_ = DynamicColor::fixed(Qt::transparent);
  qreal badgeRadius_ = 8;
  std::optional<DynamicColor> badgeStroke_;
};
