#pragma once

#include "TabTourCatalog.h"

#include <QWidget>

class DSPillButton;
class QPushButton;

// The explanation of one tour step: the workspace and the step counter, the step's title and
// text, and exit, back and forward. Its shadow is the overlay's to draw.
class TabTourBubble : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kRadius = 16;

  TabTourBubble(NativeTab tab, const TabTourCatalog::Step& step, int index, int count, qreal width,
                QWidget* parent = nullptr);
  QPushButton* exitButton() const { return exit_; }
  QPushButton* backButton() const { return back_; }
  DSPillButton* forwardButton() const { return forward_; }

 signals:
  void exitClicked();
  void backClicked();
  void forwardClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* exit_;
  QPushButton* back_ = nullptr;
  DSPillButton* forward_;
};
