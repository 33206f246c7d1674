#pragma once

#include "BurstKeyFilter.h"
#include "BurstSequenceGroup.h"

#include <QDialog>
#include <QImage>

class DSSpringValue;
class NativeBurstsStore;
class QAbstractButton;
class QLabel;

// One frame of a burst large, with stepping through the group, keeping and revealing. It
// holds no copy of the group: every use reads it afresh from the store, so a kept change made
// anywhere shows at once, and a group that is gone leaves an empty sheet.
class BurstFramePreviewSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kImageSize = 1800;

  BurstFramePreviewSheet(NativeBurstsStore& store, QString groupID, const QString& initialFramePath,
                         QWidget* parent = nullptr);

  const BurstSequenceGroup* group() const;
  int safeIndex() const;
  bool isCurrentKept() const;
  QString subtitleText() const;
  QString titleText() const;
  QString positionText() const;
  QString keptCountText() const;
  void step(int delta);
  void toggleCurrentKeep();
  const QImage& image() const { return image_; }
  bool isLoadingImage() const { return loading_; }
  BurstKeyFilter& keyMonitor() { return keys_; }
  // The controls, for tests and assistive technology.
  QAbstractButton* keepToggle() const { return keep_; }
  QAbstractButton* previousButton() const { return prev_; }
  QAbstractButton* nextButton() const { return next_; }
  QWidget* stage() const { return stage_; }
  // 0 showing not kept, 1 kept; springs between them after a toggle.
  qreal keptness() const;
  bool stageShowsSpinner() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const BurstFrameItem* currentFrame() const;
  void refresh();
  void loadCurrentImage();
  void preloadNeighbors();
  void syncKeyMonitor();
  void closeSheet();
  static QFont keepFont();

  friend class BurstPreviewStage;
  NativeBurstsStore& store_;
  QString groupID_;
  int currentIndex_ = 0;
  QImage image_;
  bool loading_ = false;
  QString loadingPath_;
  quint64 loadGeneration_ = 0;
  BurstKeyFilter keys_;
  QLabel* title_;
  QWidget* recommended_;
  QLabel* score_;
  QLabel* subtitle_;
  QAbstractButton* keep_ = nullptr;
  DSSpringValue* keptness_;
  QString shownKeptPath_;
  QLabel* keptCount_;
  QAbstractButton* prev_;
  QLabel* position_;
  QAbstractButton* next_;
  QWidget* stage_;
};
