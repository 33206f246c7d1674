#pragma once

#include "BurstSequenceGroup.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class BurstGroupCellView;
class NativeBurstsStore;

// The list of burst groups: one card per group, virtualised. Only the rows in view have a
// cell; cells leaving the view are reused for rows coming in. A new groups revision reloads
// every row; an expansion change re-measures only the rows whose expansion changed; kept,
// focus and Trash changes refresh the cells on screen in place. Thumbnails around the rows in
// view are prefetched as the view scrolls. Never takes keyboard focus.
class NativeBurstsTableView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr qreal kSpacing = 14;
  static constexpr qreal kTopInset = 10;
  static constexpr qreal kBottomInset = 28;

  struct Input {
    quint64 groupsRevision = 0;
    QSet<QString> expandedGroupIDs;
    bool canTrash = true;
    std::optional<QString> focusedPath;
  };

  explicit NativeBurstsTableView(NativeBurstsStore& store, QWidget* parent = nullptr);

  void apply(const Input& input, bool forceReload = false);
  qreal rowHeight(int row) const;
  QRect rowRect(int row) const;  // in viewport coordinates
  int reloadCount() const { return reloads_; }
  std::vector<BurstGroupCellView*> visibleCells() const;
  BurstGroupCellView* cellForRow(int row) const;
  void setScrollY(qreal y);
  qreal scrollY() const;
  void setProAvailable(bool available);

  using GroupFn = std::function<void(const BurstSequenceGroup&)>;
  using FrameFn = std::function<void(const BurstSequenceGroup&, const BurstFrameItem&)>;
  std::function<void(qreal)> onSaveScrollY;
  std::function<void(const QString&)> onToggleExpandGroup;
  FrameFn onFocusFrame, onPreview, onToggleKeep;
  std::function<void(const BurstSequenceGroup&, const BurstFrameItem&, const QRect&)> onActionPanel;
  GroupFn onKeepRecommended, onKeepAll, onClearKeep, onEnterPro, onRequestTrash;
  std::function<void(const QString&)> onReveal;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  const std::vector<BurstSequenceGroup>& groups() const;
  const BurstSequenceGroup* resolve(const QString& id) const;
  void recomputeOffsets();
  void layoutCells();
  void configureCell(BurstGroupCellView* cell, int row);
  BurstGroupCellView* takeCell();
  void prefetchAround(int row);
  void handleResize();

  NativeBurstsStore& store_;
  Input input_;
  quint64 lastRevision_ = ~quint64(0);
  QHash<QString, QSet<QString>> lastKept_;
  std::vector<qreal> offsets_;  // top of each row in content coordinates, one more for the end
  std::map<int, BurstGroupCellView*> cells_;  // row → cell in view
  std::vector<BurstGroupCellView*> spare_;
  int lastExpandedColumns_ = -1;
  int lastCollapsedCapacity_ = -1;
  int lastPrefetchAnchor_ = -999;
  int reloads_ = 0;
  bool proAvailable_ = false;
};
