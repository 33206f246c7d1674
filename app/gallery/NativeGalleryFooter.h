#pragma once

#include "GalleryStack.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class DSActivitySpinner;
class DSPillButton;
class DSSpringValue;
class GallerySymbolView;
class NativeGalleryStore;
class NextStepHandoffMenu;
class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;

// The bar under the photo grid. Normally: whether more is loading, the store's status line,
// the fill / whole-picture switch and the column control (Ctrl+- and Ctrl+=). In batch
// selection: a floating capsule with the selection count, select all, clear, the three
// selection actions of the host, the next-step hand-off menu and the move to the Trash.
class NativeGalleryFooter : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> previewSelection;
    std::function<void()> revealSelection;
    std::function<void()> editTime;
    // Whether capture times can be edited here; without it they can whenever editTime is set.
    std::function<bool()> canEditTime;
  };

  NativeGalleryFooter(NativeGalleryStore& store, Actions actions, QWidget* parent = nullptr);

  bool isBatchBar() const;
  // The swap between the bars and the fill switch spring; these report where they stand.
  // 0 for the normal bar, 1 for the batch bar.
  qreal batchProgress() const;
  // The whole-picture tint of the fill switch: 0 while filling, 1 for whole pictures.
  qreal fillTint() const;
  bool isAnimating() const;
  QLabel& statusLabel() const { return *status_; }
  QPushButton& fillSwitch() const { return *fillSwitch_; }
  QPushButton& minusButton() const { return *minus_; }
  QPushButton& plusButton() const { return *plus_; }
  QSlider& columnSlider() const { return *slider_; }
  QLabel& columnLabel() const { return *columns_; }
  QLabel& selectionTitle() const { return *selectionTitle_; }
  QLabel& selectionDetail() const { return *selectionDetail_; }
  QPushButton& selectAllButton() const { return *selectAll_; }
  QPushButton& clearButton() const { return *clear_; }
  QPushButton& previewButton() const { return *preview_; }
  QPushButton& revealButton() const { return *reveal_; }
  QPushButton& editTimeButton() const { return *editTime_; }
  NextStepHandoffMenu& nextStepMenu() const { return *nextStep_; }
  QPushButton& trashButton() const { return *trash_; }
  const DSActivitySpinner& loadingSpinner() const { return *spinner_; }
  const DSActivitySpinner& trashSpinner() const { return *trashSpinner_; }

  // The slider runs against the column count, so that right means larger thumbnails.
  static int sliderValue(qint64 columns);
  static qint64 columnsForSlider(double value);
  // The two lines of the batch status.
  static QString selectionTitle(qint64 selectedCount);
  static QString selectionDetail(qint64 selectedCount, qint64 loadedCount);
  // What the next-step menu hands over: each stack's display file, then its RAW file.
  static QStringList handoffPaths(const std::vector<GalleryStack>& stacks);
  static bool trashActive(qint64 selectedCount, bool isTrashing, bool isShowingSnapshot);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildNormalBar();
  QWidget* buildBatchBar();
  void refresh();
  void refreshNormal();
  void refreshBatch();
  void styleFillSwitch();
  bool animates() const;
  void stepColumns(int delta);

  NativeGalleryStore& store_;
  Actions actions_;
  QStackedLayout* layouts_;
  QWidget* normal_;
  QWidget* batch_;
  DSActivitySpinner* spinner_;
  DSActivitySpinner* trashSpinner_ = nullptr;
  GallerySymbolView* indicator_;
  QLabel* status_;
  QPushButton* fillSwitch_;
  QPushButton* minus_;
  QPushButton* plus_;
  QSlider* slider_;
  QLabel* columns_;
  QLabel* selectionTitle_;
  QLabel* selectionDetail_;
  QPushButton* selectAll_;
  QPushButton* clear_;
  QPushButton* preview_;
  QPushButton* reveal_;
  QPushButton* editTime_;
  NextStepHandoffMenu* nextStep_;
  QPushButton* trash_;
  DSSpringValue* batchProgress_;
  DSSpringValue* fillTint_;
};
