#pragma once

#include "gallery/GalleryStack.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class DSShutterSparkBurstView;
class DSSpringValue;
class NativeLumenAtlasStore;

// The optical astrolabe: the arcs of the current dimension around a centre disc with the
// hero photo behind an aperture iris, over a vernier dial that turns to the active arc, with
// a pointer fixed at 12 o'clock and a caption of the active arc. The pointer picks arcs by a
// 34-point band along each arc; hovering makes an arc active everywhere, a click selects it.
// A click on the disc previews the contact sheet's first stack.
class LumenAstrolabeStage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kHitThickness = 34;
  static constexpr qreal kDiscRadius = 112;

  LumenAstrolabeStage(NativeLumenAtlasStore& store, std::function<void(const GalleryStack&)> onPreview,
                      QWidget* parent = nullptr);

  // The arc the pointer would hit at a point of the widget, or none.
  std::optional<QString> segmentAt(const QPointF& point) const;
  bool discContains(const QPointF& point) const;
  // The dial's turn in degrees now (springs towards the target).
  qreal dialRotation() const;
  static qreal dialRotationTarget(std::optional<double> activeMidAngle);
  qreal irisOpenness() const;
  // How far a new hero photo has faded in (1 when none is fading).
  qreal heroFadeProgress() const;
  QPointF stageCentre() const { return QRectF(rect()).center(); }

  QSize sizeHint() const override { return {480, 450}; }
  QSize minimumSizeHint() const override { return {420, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Each arc eases between rest (0), hovered (1) and active (2), and between dimmed and lit.
  struct ArcMotion {
    DSSpringValue* level = nullptr;
    DSSpringValue* lit = nullptr;
  };
  enum class ArcState { rest, hovered, active };

  ArcState stateOf(const QString& id) const;
  QRectF arcFrame(ArcState state) const;
  void syncTargets();
  void pointerAt(const QPointF& point);
  QColor accent() const;
  // The disc's photo, iris and shadow change only with the photo, the iris and the hover
  // scale; drawn once per change, the pointer's sweep over the arcs costs a blit.
  const QPixmap& discPixmap(bool dark);
  void markDirty();
  void renderStage(QPainter& p);
  void paintArcs(QPainter& p);
  void paintDisc(QPainter& p, bool dark, const QColor& accent);
  void paintCaption(QPainter& p);

  NativeLumenAtlasStore& store_;
  std::function<void(const GalleryStack&)> onPreview_;
  DSSpringValue* rotation_;
  DSSpringValue* iris_;
  DSSpringValue* heroScale_;
  std::map<QString, ArcMotion> arcs_;
  DSShutterSparkBurstView* sparks_;
  std::optional<QString> pointerSegment_;
  std::optional<QString> pressedSegment_;
  bool pressedDisc_ = false;
  QPixmap disc_;
  QString discKey_;
  QImage shownHero_;
  QImage fadingFrom_;  // the photo the new one fades in over
  bool fadingFromPlaceholder_ = false;
  QVariantAnimation heroFade_;
  // The whole stage as last drawn; the backdrop's motion under it repaints it every frame.
  QPixmap frame_;
  bool frameValid_ = false;
};
