#pragma once

#include "design/DSAccessibleItems.h"

#include <QWidget>

class CullShortcutSettings;
class NativeCullStore;

// Rates the current photo with one to five stars, or clears its rating. Pressing the lit
// highest star clears the rating.
class CullStarRow : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  CullStarRow(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);

  // The current photo's rating, 0 without a photo.
  qint64 rating() const;
  bool isFilled(int star) const { return rating() >= star; }
  QString starToolTip(int star) const;
  QString clearToolTip() const;
  // Star n (1…5) or the clear button (0).
  void press(int star);
  QRectF starRect(int star) const;
  QRectF clearRect() const;

  QSize sizeHint() const override { return {240, 24}; }
  // The five stars ("n 星") and the clear button ("清除评分"), each a button.
  std::vector<DSAccessibleItem> accessibleItems() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  NativeCullStore& store_;
  CullShortcutSettings& shortcuts_;
};
