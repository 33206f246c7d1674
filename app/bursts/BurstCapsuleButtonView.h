#pragma once

#include "design/DSAccessibleItems.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// A capsule button of the bursts table: an optional symbol and a title, acting on release
// inside its bounds. It never takes keyboard focus, so Space and Return stay with the
// workspace's keys. A disabled button is drawn at 0.45 and ignores clicks.
class BurstCapsuleButtonView : public QWidget, public DSAccessibleItemSource {
 public:
  BurstCapsuleButtonView(const QString& symbolName, qreal height, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  const QString& title() const { return title_; }
  void setSymbol(const QString& symbolName);
  void setColors(const QColor& background, const QColor& border, const QColor& tint);
  void setButtonEnabled(bool enabled);
  bool isButtonEnabled() const { return enabled_; }
  qreal intrinsicWidth() const { return intrinsicWidth_; }
  qreal pillHeight() const { return pillHeight_; }
  // The opacity it is drawn at: 1, 0.65 while pressed, 0.45 when disabled.
  qreal alpha() const { return alpha_; }

  std::function<void()> onClick;

  // A button to assistive technology, named by its title (or tooltip), enabled as it is,
  // whose press clicks it.
  std::optional<DSAccessibleItem> accessibleSelf() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void recomputeLayout();

  QString symbol_;
  QString title_;
  qreal pillHeight_;
  qreal intrinsicWidth_ = 90;
  bool enabled_ = true;
  qreal alpha_ = 1.0;
  QColor background_, border_, tint_;
};
