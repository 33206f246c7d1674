#pragma once

#include "DuplicateExactGroup.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <vector>

class DuplicateGroupCellView;

// The exact-duplicates table: one card per group in fixed rows, only the rows on screen
// realised, their cards reused. A loaded page is appended without touching the cards on
// screen, a cleanup only enables or disables their Trash actions, the page is asked for more
// once per group count when the view comes within 960 pixels of the end, and the thumbnails
// of the eight rows below the one shown are warmed, moving downwards only.
class NativeDuplicatesTable : public QAbstractScrollArea {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const DuplicatePhotoItem&)> onPreview;
    std::function<void(const QString&)> onReveal;
    std::function<void(const QStringList&)> onTrashPaths;
    std::function<void()> onLoadMore;
  };
  static constexpr int kRowHeight = 276;
  static constexpr int kRowSpacing = 14;
  static constexpr int kInsetTop = 8;
  static constexpr int kInsetBottom = 28;
  static constexpr int kLoadMoreDistance = 960;
  static constexpr int kPrefetchRows = 8;
  static constexpr int kPrefetchRearm = 3;
  static inline const QString kAccessibleLabel = QStringLiteral("精确重复组");

  NativeDuplicatesTable(QUrl baseURL, Callbacks callbacks, QWidget* parent = nullptr);

  // Brings the table in line with the page's state (see the class comment); the first call,
  // and any forced one, reloads every row.
  void applyData(const std::vector<DuplicateExactGroup>& groups, bool isCleaning, bool canLoadMore, bool forceReload = false);

  // Where the loader's prefetch goes; tests record it.
  void setPrefetch(std::function<void(const QList<QUrl>&)> prefetch) { prefetch_ = std::move(prefetch); }

  int rowCount() const { return int(groups_.size()); }
  const QStringList& currentIDs() const { return currentIDs_; }
  int lastLoadMoreCount() const { return lastLoadMoreCount_; }
  int lastPrefetchedRow() const { return lastPrefetchedRow_; }
  int reloadCount() const { return reloads_; }
  int documentHeight() const;
  QRect rowRect(int row) const;  // in document coordinates
  // The cards of the rows that show on screen, top to bottom.
  std::vector<DuplicateGroupCellView*> onscreenCards() const;
  int rowForCard(const DuplicateGroupCellView* card) const;
  // The realised card of a visible row, or none; never makes one.
  DuplicateGroupCellView* cardAt(int row) const;
  void prefetchAhead(int fromRow);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void reload();
  void updateScrollRange();
  // Places the cards of the rows on screen, taking cards from the pool for rows that came
  // into view and returning those of rows that left.
  void layoutRows();
  void configure(DuplicateGroupCellView* card, int row);
  void checkLoadMore();

  QUrl baseURL_;
  Callbacks callbacks_;
  std::function<void(const QList<QUrl>&)> prefetch_;
  std::vector<DuplicateExactGroup> groups_;
  QStringList currentIDs_;
  bool isCleaning_ = false;
  bool canLoadMore_ = false;
  bool applied_ = false;
  int lastLoadMoreCount_ = -1;
  int lastPrefetchedRow_ = -1;
  int reloads_ = 0;
  std::map<int, DuplicateGroupCellView*> visible_;
  std::vector<DuplicateGroupCellView*> pool_;
};
