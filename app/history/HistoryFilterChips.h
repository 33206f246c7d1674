#pragma once

#include "history/OperationKindFilter.h"

#include <QWidget>

#include <functional>

// The history's kind filter: one capsule chip per kind, the chosen one accent-tinted.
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

 private:
  std::function<OperationKindFilter()> current_;
  std::function<void(OperationKindFilter)> choose_;
};
