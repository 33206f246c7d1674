#pragma once

#include "CullHitMap.h"
#include "CullImageSlot.h"

#include <QPointer>
#include <QWidget>

class CullCoverFlowFilmstrip;
class CullRedesignedInspector;
class CullShortcutSettings;
class NativeCullStore;
struct CullViewSlots;
struct CullPhoto;

// The single-photo stage of an open session: the current photo large on a dark rounded
// stage with its name, time, camera, chips, decision and the key hint; the compare and 1:1
// buttons; the inspector column at the right and the cover-flow filmstrip under both.
// It keeps no state of its own and handles no keys: the page's key monitor does.
class CullLoupeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kInspectorWidth = 318;
  static constexpr qint64 kImageSize = 2600;
  // How many photos each side of the current one are fetched ahead.
  static constexpr int kPrefetchAhead = 2;

  CullLoupeView(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);
  // Puts this view in the cull page's slot.
  static void registerSlot(CullViewSlots& registry);

  // The key hint as drawn: it follows the bound compare and zoom keys.
  QString keyHint() const;
  // The stage rectangle (the dark rounded area), for tests and the frame.
  QRectF stageRect() const;
  const CullHitMap& hits() const { return hits_; }
  // The address the stage shows, and whether its image is on screen yet.
  QUrl imageUrl() const { return image_.url(); }
  bool imageShown() const { return !image_.image().isNull(); }
  CullRedesignedInspector* inspector() const { return inspector_; }
  CullCoverFlowFilmstrip* filmstrip() const { return filmstrip_; }

 signals:
  // The sharp image of the current photo is on screen.
  void imageShownChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  void prefetchNeighbours(const CullPhoto& photo);
  void paintOverlay(QPainter& p, const QRectF& stage, const CullPhoto& photo);
  qreal paintInfoCard(QPainter& p, const QPointF& topLeft, const CullPhoto& photo);
  void paintDecisionBadge(QPainter& p, qreal x, qreal bottom, const CullPhoto& photo);

  QPointer<NativeCullStore> store_;
  CullShortcutSettings& shortcuts_;
  CullRedesignedInspector* inspector_ = nullptr;
  CullCoverFlowFilmstrip* filmstrip_ = nullptr;
  CullImageSlot image_;
  CullHitMap hits_;
};
