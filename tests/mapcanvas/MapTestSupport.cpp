/*
 * Drives a real map widget in tests with scripted tiles and a delegate that logs its callbacks.
 * The fixture wires both to the map and shows it. Tile answers then arrive through the event loop,
 * and callbacks append strings to one ordered list that tests read and settle() polls.
 */
#include "MapTestSupport.h"

#include "EventLoop.h"

#include <QApplication>
#include <QTimer>

using namespace mapcanvas;

void FlatTileProvider::request(const TileKey& key) {
  requested.append(key);
  if (!answers) return;
  // The delay is read now, but fails and color when the timer fires, so changing them also affects
  // tiles already requested. cancel() leaves the timer running.
  QTimer::singleShot(delay, this, [this, key] {
    if (fails && fails(key)) {
      emit tileFailed(key, QStringLiteral("scripted failure"));
      return;
    }
    QImage image(key.pixelSize(), key.pixelSize(), QImage::Format_RGB32);
    image.fill(color);
    emit tileReady(key, image);
  });
}

std::unique_ptr<AnnotationView> RecordingDelegate::viewFor(MapView& map, const AnnotationPtr& a) {
  return makeView ? makeView(map, a) : nullptr;
}

std::unique_ptr<OverlayRenderer> RecordingDelegate::rendererFor(MapView&, const OverlayPtr& o) {
  return makeRenderer ? makeRenderer(o) : nullptr;
}

void RecordingDelegate::didSelect(MapView&, AnnotationView& view) {
  events << "didSelect";
  selected.push_back(view.annotation());
}

void RecordingDelegate::dragStateChanged(MapView&, AnnotationView& view, DragState now, DragState) {
  events << "drag:" + toString(now);
  // Recorded before the reset below, so the entry keeps the coordinate as this state was reported.
  drags.emplace_back(now, view.annotation()->coordinate());
  if (resetDragOnEnd && (now == DragState::Ending || now == DragState::Canceling)) view.setDragState(DragState::None, false);
}

void RecordingDelegate::regionWillChange(MapView&, bool animated) {
  events << (animated ? "regionWillChange(true)" : "regionWillChange(false)");
}

void RecordingDelegate::regionDidChange(MapView&, bool animated) {
  events << (animated ? "regionDidChange(true)" : "regionDidChange(false)");
}

QStringList RecordingDelegate::only(const QString& prefix) const {
  QStringList out;
  for (const QString& e : events) {
    if (e.startsWith(prefix)) out << e;
  }
  return out;
}

MapFixture::MapFixture(Coordinate center, double altitude, bool animations) {
  map = std::make_unique<MapView>(nullptr, tiles);
  map->setDelegate(&delegate);
  map->setAnimationsEnabled(animations);
  map->setDarkAppearance(false);
  map->resize(800, 600);
  map->setCamera({center, altitude}, false);
  map->show();
  QApplication::processEvents();
}

bool MapFixture::settle() {
  // An old entry satisfies this at once, so clear events before waiting for a later render. A
  // partial render logs (false) and does not end the wait.
  return runUntil([this] { return delegate.events.contains("didFinishRendering(true)"); }, std::chrono::seconds(5));
}

QImage MapFixture::grab() { return map->grab().toImage().convertToFormat(QImage::Format_RGB32); }
