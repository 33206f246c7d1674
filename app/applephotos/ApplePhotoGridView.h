#pragma once

#include "applephotos/ApplePhotoGridCard.h"
#include "applephotos/ApplePhotoGridLayout.h"
#include "applephotos/ApplePhotoItem.h"

#include "design/DSAnimation.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DSSpringValue;
class QVariantAnimation;

// The wall of photos the system photo library lacks. It holds no data of its own: every redraw
// of the page hands it a fresh Input, and it decides from the revision, group and RAW switch
// whether to reload, to append (the scroll position stays) or only to restyle the visible
// cards. Scrolling down folds the group panel above it and scrolling back to the top opens it;
// near the end it asks for the next page. A click toggles the selection, except on (or within
// 4 points of) a card's import button, whose tip and accessible name say what it does.
// Takes no keyboard focus.
class ApplePhotoGridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kInsertLimit = 500;
  static constexpr qreal kCollapseOffset = 56;
  static constexpr qreal kRestoreOffset = 8;
  static constexpr qreal kLoadMoreDistance = 920;
  static constexpr int kPrewarmCount = 24;
  static constexpr int kThumbnailSize = 420;
  static constexpr int kCardCacheLimit = 160;
  // The import button's name and tip, for the pointer and for assistive technologies.
  static inline const QString kImportName = QStringLiteral("导入");
  static inline const QString kImportToolTip = QStringLiteral("只导入这一张");
  static inline const QString kSelectedName = QStringLiteral("已选");

  struct Input {
    std::vector<ApplePhotoItem> items;
    QSet<QString> selectedIDs;
    QUrl baseURL;
    std::optional<QString> groupID;
    quint64 itemRevision = 0;
    qreal expandedGroupPanelHeight = 0;
    bool canLoadMore = false;
    bool canImportSingle = true;
    bool reduceMotion = false;
    bool skipsRAW = false;
  };
  std::function<void(bool collapse)> onGroupPanelScrollChange;
  std::function<void(const QString& path)> onToggleSelect;
  std::function<void(const ApplePhotoItem& item)> onImportSingle;
  std::function<void(const ApplePhotoItem& item)> onReveal;
  std::function<void()> onLoadMore;

  explicit ApplePhotoGridView(QWidget* parent = nullptr);

  void applyData(Input input, bool forceReload = false);
  const Input& input() const { return parent_; }
  const QStringList& currentItemIDs() const { return currentItemIDs_; }
  const ApplePhotoGridLayout& layout() const { return layout_; }
  QRectF itemFrame(int index) const;  // in viewport coordinates
  int itemAt(QPoint viewportPoint) const;
  QUrl thumbnailURL(const ApplePhotoItem& item) const;
  const ApplePhotoItem* itemAtIndex(int index) const;
  int indexOf(const QString& path) const { return static_cast<int>(currentItemIDs_.indexOf(path)); }
  // The cards the viewport shows, first to last.
  std::pair<int, int> onscreenRange() const;
  // Whether a card shows its import button, and whether that button acts now.
  bool importVisible(const ApplePhotoItem& item) const;
  bool importEnabled(const ApplePhotoItem& item) const { return parent_.canImportSingle && importVisible(item); }
  bool isSelected(const ApplePhotoItem& item) const { return parent_.selectedIDs.contains(item.filePath); }
  // What a click does on a card's surface and on its import button.
  void toggleSelection(const ApplePhotoItem& item);
  void importSingle(const ApplePhotoItem& item);

  // What applyData did, for tests and the benchmark.
  struct Stats {
    int reloads = 0;
    int inserts = 0;
    int restyles = 0;
    int prewarms = 0;
  };
  const Stats& stats() const { return stats_; }
  // The next change of the selection cross-fades the cards it turns, on this motion (select-all
  // does; a single toggle does not).
  void animateNextSelection(const DSAnimation& motion) { nextSelectionMotion_ = motion; }
  // 1 at rest; rising from 0 while turned cards cross-fade to their new look.
  qreal selectionFadeShown() const;
  bool collapsedByScrolling() const { return collapsedByScrolling_; }
  qreal hoverScale(const QString& path) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void reload(bool prewarm);
  void updateLayoutWidth(bool force);
  void updateScrollRange();
  void handleScroll();
  void restoreGroupPanelAtTop();
  void prewarmInitialBatch();
  void requestVisibleThumbnails(int first, int last);
  void setHovered(int index);
  void animateHover(const QString& path, qreal target);

  Input parent_;
  QStringList currentItemIDs_;
  ApplePhotoGridLayout layout_;
  qreal lastLaidOutWidth_ = 0;
  qint64 lastLoadMoreItemCount_ = -1;
  qreal lastScrollY_ = 0;
  qreal lastViewportHeight_ = 0;
  bool collapsedByScrolling_ = false;
  int hoveredIndex_ = -1;
  QString hoveredPath_;
  QHash<QString, qreal> hoverScales_;
  QHash<QString, QVariantAnimation*> hoverAnimations_;
  ApplePhotoGridCard::Colors colors_;
  // Cards at rest, drawn once: a frame of scrolling only copies them.
  QHash<QString, QPixmap> cardCache_;
  bool colorsDark_ = false;
  Stats stats_;
  std::optional<DSAnimation> nextSelectionMotion_;
  QSet<QString> fadingFrom_;  // the selection the turned cards fade from
  DSSpringValue* selectionFade_;
};
