#pragma once

#include "history/OperationKindFilter.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>

class QScrollArea;

// The history's kind filter: one row of capsule chips per kind, the chosen one accent-tinted.
// Each chip is a button the keyboard reaches (checked while chosen). The row's width is its
// own; in a narrower pane it sits in a scroll area and scrolls sideways.
class HistoryFilterChips : public QWidget {
  Q_OBJECT
 public:
  HistoryFilterChips(std::function<OperationKindFilter()> current, std::function<void(OperationKindFilter)> choose,
                     QWidget* parent = nullptr);

  QRectF chipRect(OperationKindFilter filter) const;
  QAbstractButton* chip(OperationKindFilter filter) const;
  void click(OperationKindFilter filter);
  // The chosen chip changed outside (the store): the chips follow.
  void sync();
  QSize sizeHint() const override;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QScrollArea* scrollArea() const;

  std::function<OperationKindFilter()> current_;
  std::function<void(OperationKindFilter)> choose_;
  std::map<OperationKindFilter, QAbstractButton*> chips_;
};
