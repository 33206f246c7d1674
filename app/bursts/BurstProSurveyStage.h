#pragma once

#include <QHash>
#include <QList>
#include <QUrl>
#include <QWidget>

class BurstProCullingView;
class BurstThumbSource;
class DSElidedLabel;
class DSPillButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class ThumbnailLoader;
struct BurstFrameItem;
struct BurstSequenceGroup;

// The survey layout: up to six frames of the pool side by side for fast elimination, each
// with its reference and kept marks, "移出对比" (out of the pool and the kept set, nothing
// deleted), keep and "对比"; above them the pool count, a refill and clearing every keep.
// When the pool is empty, a way to refill it or undo. Tiles are kept between redraws and only
// rebuilt when the pool changes, so moving the focus only repaints.
class BurstProSurveyStage : public QWidget {
  Q_OBJECT
 public:
  class Tile;

  explicit BurstProSurveyStage(BurstProCullingView& view, ThumbnailLoader* loader = nullptr, QWidget* parent = nullptr);

  void refresh();

  // The pool's frames in pool order, paths no longer in the group skipped.
  static QList<const BurstFrameItem*> surveyFrames(const BurstSequenceGroup& group, const QStringList& surveyPaths);
  static int imageHeight(int visibleCount);

  QString headerText() const;
  bool isShowingEmptyState() const;
  QString emptyTitle() const;
  int columnCount() const { return columns_; }
  QList<Tile*> tiles() const { return tiles_; }
  DSPillButton& resetButton() const { return *reset_; }
  DSPillButton& clearKeepButton() const { return *clearKeep_; }
  DSPillButton& emptyResetButton() const { return *emptyReset_; }
  DSPillButton& emptyUndoButton() const { return *emptyUndo_; }

 private:
  void rebuildTiles(const QList<const BurstFrameItem*>& frames);

  BurstProCullingView& view_;
  BurstThumbSource* thumbs_;
  QLabel* header_;
  DSPillButton* reset_;
  DSPillButton* clearKeep_;
  QStackedWidget* body_;
  QScrollArea* scroll_;
  QWidget* grid_;
  QGridLayout* gridLayout_;
  QLabel* emptyTitle_;
  DSPillButton* emptyReset_;
  DSPillButton* emptyUndo_;
  QList<Tile*> tiles_;
  QStringList tilePaths_;
  int columns_ = 0;
};

// One frame of the survey.
class BurstProSurveyStage::Tile : public QWidget {
  Q_OBJECT
 public:
  Tile(BurstProCullingView& view, BurstThumbSource& thumbs, const BurstFrameItem& frame, int visibleCount,
       QWidget* parent);

  void setState(bool kept, bool focused, bool reference);
  const QString& path() const { return path_; }
  bool isKept() const { return kept_; }
  bool isFocused() const { return focused_; }
  bool isReference() const { return reference_; }
  QPushButton& excludeButton() const { return *exclude_; }
  DSPillButton& keepButton() const { return *keep_; }
  DSPillButton& compareButton() const { return *compare_; }
  int imageHeight() const { return imageHeight_; }
  const DSElidedLabel& nameLabel() const { return *name_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF imageRect() const;

  BurstProCullingView& view_;
  BurstThumbSource& thumbs_;
  QString path_;
  QUrl url_;
  int imageHeight_;
  bool kept_ = false;
  bool focused_ = false;
  bool reference_ = false;
  DSElidedLabel* name_;
  QLabel* score_;
  QPushButton* exclude_;
  DSPillButton* keep_;
  DSPillButton* compare_;
};
