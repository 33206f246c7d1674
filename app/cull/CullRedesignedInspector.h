#pragma once

#include "CullHitMap.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class CullShortcutSettings;
class DSAnimation;
class DSSpringValue;
class NativeCullStore;

// The inspector column beside the loupe: where the user stands in the session, the decision
// tiles, stars and colour labels of the current photo (with the keys that do the same), the
// AI technical card and the optical metadata card. It reads the store at every paint, so a
// decision made anywhere shows here at once; its own state is only what the pointer is over.
// Scrolls with the wheel when the cards are taller than the column.
class CullRedesignedInspector : public QWidget {
  Q_OBJECT
 public:
  struct ColorItem {
    QString id;
    QString name;
    QColor color;
  };
  static const std::vector<ColorItem>& colorItems();
  // Width of the progress bar's fill for a fraction: a started review shows at least a
  // 6-point stub, one past 100 % never overflows.
  static qreal progressWidth(qreal progress, qreal width);
  // The rating a click on star n gives: n, or 0 when n is the current rating.
  static qint64 ratingForStar(int n, qint64 current);

  CullRedesignedInspector(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);
  ~CullRedesignedInspector() override;

  const CullHitMap& hits() const { return hits_; }
  std::optional<QString> hoveredDecision() const { return hoveredDecision_; }
  std::optional<int> hoveredStar() const { return hoveredStar_; }
  std::optional<QString> hoveredColor() const { return hoveredColor_; }
  // The star value shown: the hovered star while there is one, else the current rating.
  qint64 shownRating() const;
  qreal contentHeight() const;
  // The scale an element (e.g. "star:3") is drawn at now: it springs towards its hover look.
  qreal drawnScale(const QString& id) const;
  // Whether the analyse button's spinner is turning.
  bool isSpinning() const { return spin_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  qreal layout(QPainter* p, bool dark);
  qreal sessionHeaderCard(QPainter* p, const QRectF& rect, bool dark);
  qreal decisionCard(QPainter* p, const QRectF& rect, bool dark);
  void updateHover(const QPointF& point);
  // The element's scale now, springing towards `target` on `motion`.
  qreal hoverScale(const QString& id, qreal target, const DSAnimation& motion);

  QPointer<NativeCullStore> store_;
  CullShortcutSettings& shortcuts_;
  CullHitMap hits_;
  std::optional<QString> hoveredDecision_;
  std::optional<int> hoveredStar_;
  std::optional<QString> hoveredColor_;
  qreal scrollY_ = 0;
  QVariantAnimation spin_;
  std::map<QString, std::unique_ptr<DSSpringValue>> scales_;
};
