#pragma once

#include "GalleryStack.h"

#include "core/Clock.h"

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class GalleryCollectionView;
class QPainter;
class ThumbnailLoader;
class ThumbnailMemoryCache;

// One card of the gallery grid, painted by the grid for the item it currently shows: the
// thumbnail (filling the card or whole, as the grid says) over a placeholder symbol, the
// "JPG+RAW" badge and the "RAW ↗" tab of RAW stacks, the video or live-photo pill, three
// tooltips, and a plain, hovered or selected look. Cards are reused as the grid scrolls; a
// thumbnail that arrives for a stack the card no longer shows is dropped. Geometry is in the
// card's own coordinates, (0, 0) at its top-left corner.
class GalleryCollectionItem : public QObject {
  Q_OBJECT
 public:
  static inline const QString identifier = QStringLiteral("GalleryCollectionItem");
  static constexpr qreal kCornerRadius = 11;
  static constexpr qreal kSelectedScale = 1.038;
  static constexpr qreal kHoveredScale = 1.026;
  static constexpr qreal kDimmedAlpha = 0.72;
  static constexpr qreal kRestingTabAlpha = 0.96;
  static constexpr int kSharedCacheCount = 1400;
  // Mostly the loader's own images, shared; what it adds is what the loader let go.
  static constexpr qint64 kSharedCacheCost = 48LL * 1024 * 1024;

  struct BorderLook {
    qreal width = 0.5;
    QColor color;
  };
  struct ShadowLook {
    QColor color;
    qreal opacity = 0;
    qreal radius = 0;
    QPointF offset;  // y grows downwards
    int z = 0;       // paint order among cards
  };
  static BorderLook borderLook(bool selected, bool dark);
  static ShadowLook shadowLook(bool selected, bool hovered, bool dark);

  // Thumbnails shared by every card of the program, by the address's text; the loader's own
  // caches sit behind it.
  static ThumbnailMemoryCache& memoryThumbnails();

  GalleryCollectionItem(GalleryCollectionView& host, ThumbnailLoader& loader, Clock& clock);

  // A card filled while the grid scrolls waits kLoadDelay before it asks for its thumbnail,
  // so a fast scroll does not start a load for every card it passes.
  static constexpr std::chrono::milliseconds kLoadDelay{100};

  void configure(const GalleryStack& stack, const QUrl& thumbnailURL, std::function<void()> onOpenRaw);
  void prepareForReuse();
  // Starts a waiting load once the card has shown long enough, or at once with `now`; true
  // while a load is still waiting.
  bool startWaitingLoad(bool now);
  // An image the loader just loaded: taken when it is this card's missing thumbnail.
  void offerImage(const QString& key, const QImage& image);

  bool isSelected() const { return selected_; }
  // Set by the grid; the look follows, with animation unless the card is just being shown.
  void setSelected(bool selected, bool animated = true);
  void updateSelectionBorder(bool animated);
  // The pointer entered (true) or left (false) the card.
  void hoverChanged(bool hovering);

  void paint(QPainter& painter, const QRectF& frame) const;
  // Where a picture of `image` size lies on `card`: covering it at fill 1, whole inside it at
  // 0, in between while the grid changes from one to the other.
  static QRectF imageRect(const QSizeF& image, const QRectF& card, qreal fill);
  // True while a look, the scale or the RAW tab is still moving.
  bool isAnimating() const;

  // Badge, tab and media pill where they are drawn now; empty when hidden.
  QRectF badgeRect(const QSizeF& size) const;
  QRectF tabRect(const QSizeF& size) const;
  QRectF mediaPillRect(const QSizeF& size) const;
  // The tooltip of the part under a point (card coordinates), and whether it is the badge or
  // the tab (a click there opens the RAW file; the cursor shows a hand).
  QString toolTipAt(QPointF point, const QSizeF& size) const;
  bool isOverRawControl(QPointF point, const QSizeF& size) const;

  const std::optional<QString>& currentStackID() const { return currentStackID_; }
  bool hasRaw() const { return hasRaw_; }
  bool rawHovered() const { return rawHovered_; }
  bool cardHovered() const { return cardHovered_; }
  bool showsPlaceholder() const { return image_.isNull(); }
  // What a screen reader says of the card: its file name, and "照片" while the placeholder
  // symbol stands for the thumbnail.
  QString accessibleName() const { return cardToolTip_.section(u'\n', 0, 0); }
  QString accessibleDescription() const { return showsPlaceholder() ? QStringLiteral("照片") : QString(); }
  const QImage& image() const { return image_; }
  const QString& cardToolTip() const { return cardToolTip_; }
  const QString& badgeToolTip() const { return badgeToolTip_; }
  const QString& tabToolTip() const { return tabToolTip_; }
  const std::optional<QString>& mediaBadgeText() const { return mediaBadgeText_; }
  qreal alpha() const { return alpha_; }
  // Presented values at this moment.
  qreal scale() const;
  BorderLook border() const;
  ShadowLook shadow() const;
  qreal badgeAlpha() const;
  qreal tabAlpha() const;
  qreal tabRaise() const;  // 0 at the bottom centre, 1 in the top-right corner
  void openRaw() const;

 private:
  // A value moving from one end to the other over a time along a curve.
  struct Motion {
    Clock::TimePoint start{};
    qreal seconds = 0;
    const QEasingCurve* curve = nullptr;  // null: a spring
    qreal from = 0;
    qreal to = 0;
    qreal at(Clock::TimePoint now) const;
    bool running(Clock::TimePoint now) const;
  };
  void setRawHover(bool hovered);
  void setCardHover(bool hovered);
  void animateCardScale(qreal target);
  void setScaleNow(qreal target);
  void setImage(const QImage& image);
  QRectF tabRectAt(const QSizeF& size, qreal raise) const;
  void paintThumb(QPainter& painter, const QRectF& rect) const;
  void changed();
  QCoro::Task<> loadThumbnail(QUrl url, QString stackID, quint64 ticket);

  GalleryCollectionView& host_;
  ThumbnailLoader& loader_;
  Clock& clock_;

  std::optional<QString> currentStackID_;
  std::function<void()> onOpenRaw_;
  bool hasRaw_ = false;
  bool selected_ = false;
  bool rawHovered_ = false;
  bool cardHovered_ = false;
  QString cardToolTip_;
  QString badgeToolTip_;
  QString tabToolTip_;
  std::optional<QString> mediaBadgeText_;
  QImage image_;
  QString thumbnailKey_;  // the loader's key of the thumbnail shown or awaited
  quint64 loadTicket_ = 0;  // bumped on every configure and reuse; older loads are dropped
  std::optional<QUrl> waitingURL_;
  Clock::TimePoint waitingSince_{};
  qreal alpha_ = 1;

  BorderLook borderFrom_, borderTo_;
  ShadowLook shadowFrom_, shadowTo_;
  Motion lookMotion_;    // 0 → 1 between the from and to looks, border and shadow
  Motion shadowMotion_;  // the shadow's own progress (hover sets it at once)
  Motion scaleMotion_;
  Motion tabMotion_;  // tab position 0 (bottom) … 1 (corner)
  Motion badgeAlphaMotion_;
  Motion tabAlphaMotion_;

  // The thumbnail scaled for the last size drawn, so repaints only copy pixels.
  mutable QPixmap scaled_;
  mutable QSize scaledFor_;
  mutable bool scaledFill_ = true;
};
