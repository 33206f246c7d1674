#pragma once

#include "BurstSequenceGroup.h"

#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BurstCapsuleButtonView;
class BurstPhotoTileView;
class BurstPillBadgeView;

// One burst group as a row of the bursts table: a card whose header holds the frame count,
// camera and time, up to three badges, the kept count and the group's buttons, and whose body
// is one strip of tiles (collapsed, the last with a more badge) or a grid of all frames
// (expanded, with a hint and four more buttons below it). Tiles are pooled and never removed.
class BurstGroupCellView : public QWidget {
 public:
  using GroupCallback = std::function<void(const QString& groupID)>;
  using FrameCallback = std::function<void(const QString& groupID, const BurstFrameItem& frame)>;

  explicit BurstGroupCellView(QWidget* parent = nullptr);

  // Fills the header and the tiles for the group.
  void configure(const BurstSequenceGroup& group, const QSet<QString>& kept, const std::optional<QString>& focusedPath,
                 bool expanded, bool canTrash);
  // Kept, focus and Trash changes: the header and only the tiles whose state changed.
  void refreshState(const QSet<QString>& kept, const std::optional<QString>& focusedPath, bool canTrash);
  void refreshHeaderKeptState();
  void configureVisibleTiles();
  void prepareForReuse();
  void setProAvailable(bool available);

  static int expandedColumns(qreal tableWidth);
  static int collapsedVisibleCount(qreal stripWidth);
  static int collapsedVisibleCountForTableWidth(qreal tableWidth);
  static qreal rowHeight(int frameCount, bool expanded, qreal tableWidth);

  const std::optional<BurstSequenceGroup>& currentGroup() const { return group_; }
  bool isExpanded() const { return expanded_; }
  int lastConfiguredCollapsedCapacity() const { return lastCapacity_; }
  const std::vector<BurstPhotoTileView*>& tilePool() const { return tiles_; }
  BurstCapsuleButtonView* trashButton() const { return trashButton_; }
  BurstCapsuleButtonView* expandButton() const { return expandButton_; }
  BurstCapsuleButtonView* clearKeepButton() const { return clearKeepButton_; }
  BurstCapsuleButtonView* proButton() const { return proButton_; }
  QString keptText() const;

  std::function<QUrl(const QString& path)> thumbnailURLProvider;
  GroupCallback onToggleExpand, onEnterPro, onRequestTrash, onKeepRecommended, onKeepAll, onClearKeep;
  std::function<void(const QString&, const BurstFrameItem&, const QRect&)> onClickTile;
  FrameCallback onDoubleClickTile, onToggleTileKeep;
  std::function<void(const QString& path)> onRevealTile;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ensureTilePool(std::size_t size);
  void relayout();
  void applyColors();
  QRectF cardRect() const;
  BurstCapsuleButtonView* makeButton(const QString& symbol, qreal height, const QString& title, GroupCallback* target);

  std::optional<BurstSequenceGroup> group_;
  QSet<QString> kept_;
  std::optional<QString> focusedPath_;
  bool expanded_ = false;
  bool canTrash_ = true;
  bool proAvailable_ = false;
  int lastCapacity_ = 0;

  BurstPillBadgeView* cadencePill_;
  BurstPillBadgeView* simPill_;
  BurstPillBadgeView* backupPill_;
  BurstCapsuleButtonView* proButton_;
  BurstCapsuleButtonView* expandButton_;
  BurstCapsuleButtonView* trashButton_;
  BurstCapsuleButtonView* keepRecButton_;
  BurstCapsuleButtonView* keepAllButton_;
  BurstCapsuleButtonView* clearKeepButton_;
  BurstCapsuleButtonView* collapseButton_;
  std::vector<BurstPhotoTileView*> tiles_;
  QRectF metaRect_;
  QRectF keptRect_;
  QRectF gridRect_;
  QRectF hintRect_;
};
