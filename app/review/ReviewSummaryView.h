#pragma once

#include <QWidget>

class DSPillButton;
class NativeReviewStore;
class ReviewBackdrop;
class NextStepHandoffMenu;
class QHBoxLayout;
class QLabel;
class QPushButton;
class ReviewCutTiles;

// The end of a group: how many photos stay and how many go, the cut ones, the space the cut
// frees, and what follows: back to the group, confirm the deletion (or keep everything), or
// hand the kept photos to another workspace.
class ReviewSummaryView : public QWidget {
  Q_OBJECT
 public:
  explicit ReviewSummaryView(NativeReviewStore& store, QWidget* parent = nullptr);

  void sync();
  // "预计释放 12.3 MB · 仅移入回收站，可随时恢复。" or the all-kept footnote.
  QString footnote() const;
  QString confirmText() const;
  QPushButton* confirmButton() const { return confirm_; }
  ReviewCutTiles* tiles() const { return tiles_; }
  // Decimal units, as file managers count: "950 KB", "12.3 MB".
  static QString byteText(qint64 bytes);

 signals:
  // The user asked to move the cut photos to the Trash; the page confirms first.
  void deleteRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  NativeReviewStore& store_;
  QWidget* card_ = nullptr;
  ReviewBackdrop* backdrop_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* subheading_ = nullptr;
  QLabel* keepValue_ = nullptr;
  QLabel* keepTitle_ = nullptr;
  QLabel* cutValue_ = nullptr;
  QLabel* cutTitle_ = nullptr;
  QLabel* group_ = nullptr;
  ReviewCutTiles* tiles_ = nullptr;
  QWidget* allKept_ = nullptr;
  QLabel* allKeptSymbol_ = nullptr;
  QLabel* allKeptText_ = nullptr;
  QLabel* footnote_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  NextStepHandoffMenu* handoff_ = nullptr;
};
