#pragma once

#include "CullHitMap.h"
#include "CullImageSlot.h"
#include "CullSpinnerTick.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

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
  // The filmstrip's copy, which stands in until the sharp image lands.
  static constexpr qint64 kStandInSize = 240;
  // A step within this time of the last one is a held key: the sharp image waits until no
  // step came for kRestDelay, and the small copies of this many photos ahead are fetched.
  static constexpr std::chrono::milliseconds kQuickStep{250};
  static constexpr std::chrono::milliseconds kRestDelay{180};
  static constexpr int kStandInAhead = 12;

  CullLoupeView(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);
  // Puts this view in the cull page's slot.
  static void registerSlot(CullViewSlots& registry);

  // The key hint as drawn: it follows the bound compare and zoom keys.
  QString keyHint() const;
  // The stage rectangle (the dark rounded area), for tests and the frame.
  QRectF stageRect() const;
  const CullHitMap& hits() const { return hits_; }
  // The address of the sharp image the stage shows (while a key is held: will show once the
  // key rests), and whether that image is on screen yet.
  QUrl imageUrl() const { return wantedUrl_; }
  bool imageShown() const { return !image_.image().isNull() && image_.url() == wantedUrl_; }
  // A picture of the current photo is on the stage: the sharp one or the small stand-in.
  bool pictureShown() const { return imageShown() || !standIn().isNull(); }
  // What the stage shows of the current photo: its picture, the spinner while it loads, the
  // warning symbol when there is nothing to show, or no photo at all.
  enum class StageState { picture, loading, failed, noPhoto };
  StageState stageState() const;
  bool isSpinning() const { return tick_.isRunning(); }
  // A step now would come within kQuickStep of the last one: part of a held key.
  bool stepNowIsQuick() const { return sinceStep_.isValid() && sinceStep_.elapsed() < kQuickStep.count(); }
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
  void keyRested();
  void prefetchNeighbours(const std::vector<CullPhoto>& all, qsizetype index);
  void prefetchSmallAhead(const std::vector<CullPhoto>& all, qsizetype index);
  QImage standIn() const;
  void paintOverlay(QPainter& p, const QRectF& stage, const CullPhoto& photo);
  qreal paintInfoCard(QPainter& p, const QPointF& topLeft, const CullPhoto& photo);
  void paintDecisionBadge(QPainter& p, qreal x, qreal bottom, const CullPhoto& photo);

  QPointer<NativeCullStore> store_;
  CullShortcutSettings& shortcuts_;
  CullRedesignedInspector* inspector_ = nullptr;
  CullCoverFlowFilmstrip* filmstrip_ = nullptr;
  CullImageSlot image_;
  QUrl wantedUrl_;
  QElapsedTimer sinceStep_;  // since the shown photo last changed
  QTimer rest_;
  std::optional<qsizetype> lastIndex_;  // of the shown photo in the session's photos
  int direction_ = 1;                    // of the last step: 1 onwards, -1 back
  CullHitMap hits_;
  CullSpinnerTick tick_{this};
};
