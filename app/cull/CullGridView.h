#pragma once

#include "CullGroup.h"
#include "CullViewMode.h"
#include "CullSession.h"
#include "CullSpinnerTick.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class NativeCullStore;
class QAbstractScrollArea;
class QMenu;
class QStackedWidget;

// The grid stage of an open session: a filter bar with one chip per group filter and its
// count, and every group that passes the filter as a card, in as many columns as the width
// holds. Cards are drawn, not built: a session of 1,200 photos scrolls at full rate. A click
// opens the group in the loupe; the context menu reveals the cover or asks to trash the group.
// Each time the grid comes on screen it brings the current group into view.
class CullGridView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kFilterBarHeight = 42;
  static constexpr qreal kSpacing = 14;
  static constexpr qreal kMinColumn = 176;

  explicit CullGridView(NativeCullStore& store, QWidget* parent = nullptr);
  ~CullGridView() override;

  static int gridColumnCount(qreal width);
  // The number of the session's groups under a filter (all groups for "全部"); 0 without a session.
  static qint64 filterCount(const std::optional<CullSession>& session, CullGroupFilter filter);

  QAbstractScrollArea& scrollArea() const;
  bool showsEmptyState() const;
  const std::vector<CullGroup>& shownGroups() const { return groups_; }
  int columns() const;
  // A card's rectangle in content coordinates (before scrolling).
  QRectF cardRect(int index) const;
  qreal contentHeight() const;
  int cardAt(const QPoint& viewportPos) const;
  void bringCurrentGroupIntoView();
  // The context menu of a card, as a right click shows it.
  void showContextMenu(int index, const QPoint& globalPos);
  QMenu* contextMenu(int index);
  bool isSpinning() const { return spinTick_.isRunning(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class Canvas;
  class FilterBar;
  friend class Canvas;
  void reload();
  void repaintCards();
  bool coverLoadingInView() const;
  void paintCards(QPainter& painter, const QRect& exposed);
  QImage coverFor(const CullGroup& group, const QSizeF& size, bool* failed);
  QCoro::Task<> loadCover(QUrl url, QString key);

  NativeCullStore& store_;
  FilterBar* filterBar_;
  QStackedWidget* stack_;
  Canvas* canvas_;
  QWidget* empty_;
  std::vector<CullGroup> groups_;
  QHash<QString, QImage> covers_;   // path → the loader's image
  QHash<QString, QImage> scaled_;   // path → the cover cropped to the card's size
  qreal scaledWidth_ = 0;
  struct CardPicture {
    QPixmap picture;
    size_t stamp = 0;
  };
  QHash<QString, CardPicture> cards_;  // group id → its drawn card
  QSet<QString> loading_;
  QSet<QString> failed_;
  CullSpinnerTick spinTick_{this, [this] { repaintCards(); }};  // turns the spinners of covers on their way
};
