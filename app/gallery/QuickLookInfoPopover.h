#pragma once

#include "GalleryStack.h"

#include <QFrame>

#include <utility>
#include <vector>

class QLabel;
class QGridLayout;

// Quick look's file information: name, then size, bytes, kind, length, live pair, capture
// time, camera, source and scene of the shown stack. A popup under the info button.
class QuickLookInfoPopover : public QFrame {
  Q_OBJECT
 public:
  explicit QuickLookInfoPopover(QWidget* parent = nullptr);

  // The label and value lines for a stack. Checks whether a live pair's video is readable.
  static std::vector<std::pair<QString, QString>> rows(const GalleryStack& stack);

  void setStack(const GalleryStack& stack);
  QLabel& title() const { return *title_; }
  const std::vector<std::pair<QString, QString>>& shownRows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QGridLayout* grid_;
  std::vector<std::pair<QString, QString>> rows_;
};
