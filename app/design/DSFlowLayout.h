#pragma once

#include <QLayout>
#include <QList>

// Items left to right, wrapping onto a new row where the next one would pass the right edge: a
// row of chips that keeps within a panel's width however many chips it holds. Its height follows
// its width; its minimum width is its widest item's.
class DSFlowLayout : public QLayout {
 public:
  explicit DSFlowLayout(QWidget* parent = nullptr, int spacing = 6, int rowSpacing = 6);
  ~DSFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (only measuring unless `apply`); the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
  int rowSpacing_;
};
