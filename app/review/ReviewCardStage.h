#pragma once

#include "ReviewCardLayout.h"
#include "ReviewDeckCard.h"
#include "NativeReviewStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class DSSpringValue;
class ReviewMediaLoader;
class ReviewPhotoImage;

// The deck's card stage: the group as a fanned stack of real photos, each card keyed by its
// stack so a card never shows another stack's photo while the stack moves. Cards spring to
// their places as the front card steps, leave upwards into the sink when cut and drop out
// below with a stamp when kept; the front card lifts under the pointer, shows the hint of a
// vertical swipe in progress and steps through the deck when dragged sideways.
class ReviewCardStage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kSideMargin = 34;
  static constexpr qreal kDragStep = 66;
  static constexpr qreal kDragThreshold = 8;

  explicit ReviewCardStage(NativeReviewStore& store, ReviewMediaLoader* loader = nullptr, QWidget* parent = nullptr);
  ~ReviewCardStage() override;

  // The cards built now, in position order, and their photos.
  QStringList cardIds() const;
  ReviewPhotoImage* photo(const QString& stackId) const;
  // The card's current and final pose.
  std::optional<ReviewCardPose> presentedPose(const QString& stackId) const;
  std::optional<ReviewCardPose> targetPose(const QString& stackId) const;
  bool isAnimating() const { return ticker_.isActive(); }
  // How far the card's trash badge shows, 0 to 1, and the swipe hint on the front card.
  qreal deleteBadgeShown(const QString& stackId) const;
  qreal hintShown() const;
  QSizeF cardSize() const;
  const std::optional<QString>& hoveredId() const { return hoveredId_; }

 protected:
  // A pinch in on the front card (to under 0.86 of its size) opens the card's day.
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Motion {
    ReviewCardPose from;
    ReviewCardPose to;
    ReviewMotion motion;
    qint64 startMs = 0;
  };
  struct Card {
    ReviewPhotoImage* photo = nullptr;
    Motion motion;
    QPixmap scaled;
    qint64 scaledFor = 0;  // cacheKey of the image the pixmap was made from
    QSize scaledSize;
    // The whole face with its shadow, drawn once per look and then only moved.
    QPixmap face;
    QString faceKey;
    // The trash badge comes and goes on its own spring: from, to and the moment it began.
    qreal markFrom = 0;
    qreal markTo = 0;
    qint64 markStartMs = 0;
  };

  void sync(const ReviewMotion& motion);
  qreal pinchScale_ = 1;
  bool pinchOnFront_ = false;
  ReviewCardPose poseAt(const Motion& motion, qint64 nowMs) const;
  ReviewCardPose currentTarget(int position) const;
  QPixmap pixmapFor(Card& card);
  const QPixmap& faceFor(Card& card, const ReviewDeckCard::Face& face);
  QTransform transformFor(const ReviewCardPose& pose) const;
  void paintHint(QPainter& painter, QSizeF card, ReviewDecision hint, qreal shown) const;
  qreal markAt(const Card& card, qint64 nowMs) const;
  void syncMarks(qint64 nowMs);
  void paintKeepStamp(QPainter& painter) const;
  void paintSink(QPainter& painter) const;
  bool frontContains(QPointF point) const;
  void setHovered(std::optional<QString> id);

  NativeReviewStore& store_;
  ReviewMediaLoader* loader_;
  QHash<QString, Card> cards_;
  QElapsedTimer clock_;
  QTimer ticker_;
  QVariantAnimation spinner_;
  DSSpringValue* hover_;
  DSSpringValue* sink_;
  DSSpringValue* hint_;
  ReviewDecision lastHint_ = ReviewDecision::keep;
  std::optional<QString> hoveredId_;
  std::optional<QPointF> pressAt_;
  bool dragging_ = false;
};
