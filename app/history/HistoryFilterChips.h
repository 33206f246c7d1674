#pragma once

#include "history/OperationKindFilter.h"

#include <QWidget>

#include <functional>

class QScrollArea;

// The history's kind filter: one row of capsule chips per kind, the chosen one accent-tinted.
// Its width is the row's; in a narrower pane it sits in a scroll area and scrolls sideways.
class HistoryFilterChips : public QWidget {
  Q_OBJECT
 public:
  HistoryFilterChips(std::function<OperationKindFilter()> current, std::function<void(OperationKindFilter)> choose,
                     QWidget* parent = nullptr);

  QRectF chipRect(OperationKindFilter filter) const;
  void click(OperationKindFilter filter);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QScrollArea* scrollArea() const;

  std::function<OperationKindFilter()> current_;
  std::function<void(OperationKindFilter)> choose_;
};
