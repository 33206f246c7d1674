/*
 * Shows a MapView beside a control panel and logs what the map reports. The window is the map's
 * delegate: it supplies the view of the draggable pin and the renderers of the circle and the
 * route, and writes selection, drag, region, loading and rendering callbacks to the log. Buttons
 * move the camera or start a snapshot, which finishes later in a coroutine. The panel widgets must
 * exist before the map's signals and delegate are connected, because those handlers write to them.
 */
#include "MapDemoWindow.h"

#include "mapcanvas/CircleOverlay.h"
#include "mapcanvas/CircleRenderer.h"
#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/PolylineOverlay.h"
#include "mapcanvas/PolylineRenderer.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <cmath>

using namespace mapcanvas;

namespace {

const QColor kAmber = QColor::fromRgbF(0.945f, 0.545f, 0.245f);
const QColor kEmerald = QColor::fromRgbF(0.204f, 0.827f, 0.502f);

// The draggable pin: an emerald disc with a white ring.
class DragPinView : public AnnotationView {
 public:
  // The identifier must equal the one viewFor passes to dequeueReusableView, or discarded pin
  // views would not be found again.
  explicit DragPinView(AnnotationPtr annotation) : AnnotationView(std::move(annotation), QStringLiteral("DemoDragPin")) {
    setSize({30, 30});
    setDraggable(true);
    setZPriority(10);
  }

 protected:
  void paint(QPainter& p) const override {
    // In any drag state the disc shrinks from 24 to 20 pixels across, still centred in the
    // 30-pixel view. At rest the 3-pixel ring reaches 1.5 pixels beyond the disc and so stays
    // within the view.
    const double lift = dragState() == DragState::None ? 0 : 2;
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(kEmerald);
    p.drawEllipse(QRectF(3 + lift, 3 + lift, 24 - 2 * lift, 24 - 2 * lift));
  }
};

// Five decimals resolve about a metre of latitude.
QString describe(Coordinate c) { return QStringLiteral("%1, %2").arg(c.latitude, 0, 'f', 5).arg(c.longitude, 0, 'f', 5); }

}  // namespace

MapDemoWindow::MapDemoWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Orvane 地图画布"));
  map_ = new MapView(this);
  map_->setCamera({{31.23, 121.47}, 18'000'000}, false);

  auto* side = new QVBoxLayout;
  // Each call appends to the panel's layout, so the order of the calls below is the order on
  // screen. The new button gets its parent when the layout is set on the panel.
  auto button = [&](const QString& text, auto&& action) {
    auto* b = new QPushButton(text);
    // Clicking the panel leaves keyboard focus where it was, for example on the map.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, action);
    side->addWidget(b);
  };
  button(QStringLiteral("飞往上海 20 km"), [this] { flyTo(31.23, 121.47, 20'000); });
  button(QStringLiteral("飞往巴黎 12 km"), [this] { flyTo(48.8566, 2.3522, 12'000); });
  button(QStringLiteral("飞往悉尼 40 km"), [this] { flyTo(-33.8688, 151.2093, 40'000); });
  button(QStringLiteral("世界全图"), [this] { flyTo(25, 110, 30'000'000); });
  button(QStringLiteral("快照当前区域"), [this] { snapshot(); });
  dark_ = new QCheckBox(QStringLiteral("深色地图"));
  dark_->setFocusPolicy(Qt::NoFocus);
  connect(dark_, &QCheckBox::toggled, this, [this](bool on) { map_->setDarkAppearance(on); });
  side->addWidget(dark_);
  status_ = new QLabel;
  status_->setWordWrap(true);
  side->addWidget(status_);
  preview_ = new QLabel;
  preview_->setFixedSize(240, 160);
  preview_->setAlignment(Qt::AlignCenter);
  side->addWidget(preview_);
  log_ = new QPlainTextEdit;
  log_->setReadOnly(true);
  // Drag and region callbacks can arrive in quick succession, so the oldest lines are dropped
  // beyond 400.
  log_->setMaximumBlockCount(400);
  log_->setFocusPolicy(Qt::NoFocus);
  side->addWidget(log_, 1);
  button(QStringLiteral("清空记录"), [this] { log_->clear(); });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 8, 8);
  layout->addWidget(map_, 1);
  auto* panel = new QWidget;
  panel->setFixedWidth(260);
  panel->setLayout(side);
  layout->addWidget(panel);

  connect(map_, &MapView::clicked, this,
          [this](QPointF at) { log(QStringLiteral("click at %1").arg(describe(map_->coordinateFor(at)))); });
  connect(map_, &MapView::cameraChanged, this, [this] {
    const Camera c = map_->camera();
    status_->setText(QStringLiteral("中心 %1\n高度 %2 m · 缩放 %3")
                         .arg(describe(c.center))
                         .arg(std::llround(c.altitude))
                         .arg(map_->zoomLevel(), 0, 'f', 2));
  });
  // Comes before addContent(), so viewFor and rendererFor can answer for the pins and overlays,
  // and after the log exists, since callbacks write to it.
  map_->setDelegate(this);
  addContent();
}

void MapDemoWindow::addContent() {
  // 500 pins: most around a few cities, so zooming splits clusters, the rest anywhere.
  const Coordinate centres[] = {{31.23, 121.47}, {39.91, 116.40}, {22.54, 114.06}, {35.68, 139.69},
                                {48.86, 2.35},   {40.71, -74.0},  {-33.87, 151.21}, {30.27, 120.16}};
  // The fixed seed puts the pins in the same places on each run.
  QRandomGenerator random(38);
  std::vector<AnnotationPtr> pins;
  for (int i = 0; i < 500; ++i) {
    Coordinate c;
    // Three of every five pins, 300 in all, go near a city and 200 anywhere. Pin i = 7 takes the
    // eighth city with a spread of 1.2, so it lands within 0.6° of latitude and 0.78° of longitude
    // of it.
    if (i % 5 < 3) {
      const Coordinate& centre = centres[i % std::size(centres)];
      const double spread = (i % 3 + 1) * 0.6;
      c = {centre.latitude + (random.generateDouble() - 0.5) * spread,
           centre.longitude + (random.generateDouble() - 0.5) * spread * 1.3};
    } else {
      // Latitudes run from -55 to 65, longitudes round the whole world.
      c = {random.generateDouble() * 120 - 55, random.generateDouble() * 360 - 180};
    }
    auto pin = std::make_shared<Annotation>(c, QStringLiteral("图钉 %1").arg(i + 1));
    // The 500 pins share one identifier so that they can cluster together; the draggable pin below
    // is given none.
    pin->setClusteringIdentifier(QStringLiteral("demo"));
    pins.push_back(pin);
  }
  map_->addAnnotations(pins);
  // Kept as a member because viewFor recognises this pin by pointer, not by title or position.
  dragPin_ = std::make_shared<Annotation>(Coordinate{31.2304, 121.4737}, QStringLiteral("可拖动的图钉"));
  map_->addAnnotation(dragPin_);
  circle_ = std::make_shared<CircleOverlay>(Coordinate{31.2304, 121.4737}, 5000);
  map_->addOverlay(circle_);
  auto line = std::make_shared<PolylineOverlay>(
      std::vector<Coordinate>{{31.2304, 121.4737}, {31.2989, 120.5853}, {30.2741, 120.1551}, {29.8683, 121.5440}});
  line->setTitle(QStringLiteral("江南"));
  map_->addOverlay(line);
}

std::unique_ptr<AnnotationView> MapDemoWindow::viewFor(MapView& map, const AnnotationPtr& annotation) {
  if (annotation != dragPin_) return nullptr;
  auto view = map.dequeueReusableView(QStringLiteral("DemoDragPin"));
  if (!view) view = std::make_unique<DragPinView>(annotation);
  // A reused view may still carry an earlier annotation, so this is set on both paths.
  view->setAnnotation(annotation);
  return view;
}

std::unique_ptr<OverlayRenderer> MapDemoWindow::rendererFor(MapView&, const OverlayPtr& overlay) {
  // The overlay's dynamic type picks the renderer. Each renderer holds the typed overlay it was
  // made for, and any other type gets nullptr.
  if (auto circle = std::dynamic_pointer_cast<CircleOverlay>(overlay)) {
    auto r = std::make_unique<CircleRenderer>(circle);
    QColor fill = kAmber;
    fill.setAlphaF(0.06f);
    QColor stroke = kAmber;
    stroke.setAlphaF(0.52f);
    r->setFillColor(fill);
    r->setStrokeColor(stroke);
    r->setLineWidth(1.2);
    r->setLineDashPattern({5, 4});
    return r;
  }
  if (auto line = std::dynamic_pointer_cast<PolylineOverlay>(overlay)) {
    auto r = std::make_unique<PolylineRenderer>(line);
    QColor stroke = kAmber;
    stroke.setAlphaF(0.96f);
    r->setStrokeColor(stroke);
    r->setLineWidth(3.4);
    r->setLineDashPattern({11, 8});
    return r;
  }
  return nullptr;
}

void MapDemoWindow::didSelect(MapView& map, AnnotationView& view) {
  const AnnotationPtr annotation = view.annotation();
  // Clusters are tested first, since they log their member count. front() relies on a cluster
  // having at least one member.
  if (auto cluster = std::dynamic_pointer_cast<ClusterAnnotation>(annotation)) {
    log(QStringLiteral("didSelect cluster of %1, first %2")
            .arg(cluster->memberAnnotations().size())
            .arg(cluster->memberAnnotations().front()->title()));
  } else {
    log(QStringLiteral("didSelect %1 at %2").arg(annotation->title(), describe(annotation->coordinate())));
  }
  // As the photo map does: take the selection, then let the pin go so a second click selects again.
  QPointer<MapView> guard(&map);
  // Deselecting waits for the event loop, so it does not happen inside the selection callback. The
  // lambda owns a reference to the annotation rather than to the view, which may be gone by then.
  // The guard covers a destroyed map, and the this context cancels the call if the window goes.
  QTimer::singleShot(0, this, [guard, annotation] {
    if (guard) guard->deselectAnnotation(annotation.get(), false);
  });
}

void MapDemoWindow::dragStateChanged(MapView&, AnnotationView& view, DragState newState, DragState oldState) {
  log(QStringLiteral("drag %1 → %2 at %3").arg(toString(oldState), toString(newState),
                                                 describe(view.annotation()->coordinate())));
  // Completes the drag by settling the view at None. None matches neither test, so a callback
  // caused by this change would not trigger another.
  if (newState == DragState::Ending || newState == DragState::Canceling) view.setDragState(DragState::None, true);
}

void MapDemoWindow::regionWillChange(MapView&, bool animated) {
  log(QStringLiteral("regionWillChange(%1)").arg(animated ? "true" : "false"));
}

void MapDemoWindow::regionDidChange(MapView&, bool animated) {
  log(QStringLiteral("regionDidChange(%1)").arg(animated ? "true" : "false"));
}

void MapDemoWindow::willStartLoading(MapView&) { log(QStringLiteral("willStartLoading")); }
void MapDemoWindow::didFinishLoading(MapView&) { log(QStringLiteral("didFinishLoading")); }
void MapDemoWindow::didFailLoading(MapView&, const QString& error) { log(QStringLiteral("didFailLoading %1").arg(error)); }
void MapDemoWindow::willStartRendering(MapView&) { log(QStringLiteral("willStartRendering")); }

void MapDemoWindow::didFinishRendering(MapView&, bool fullyRendered) {
  // Latches: a later partial render does not clear it, only takeFullRender() does.
  if (fullyRendered) fullRender_ = true;
  log(QStringLiteral("didFinishRendering(%1)").arg(fullyRendered ? "true" : "false"));
}

void MapDemoWindow::setDark(bool dark) {
  dark_->setChecked(dark);
  // setChecked emits toggled only when the state changes, so this call makes the map match even if
  // the box already showed the wanted value.
  map_->setDarkAppearance(dark);
}

// Reads and resets the flag together, so full renders since the last call are reported once.
bool MapDemoWindow::takeFullRender() { return std::exchange(fullRender_, false); }

void MapDemoWindow::log(const QString& line) {
  log_->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz  ")) + line);
}

void MapDemoWindow::flyTo(double latitude, double longitude, double altitude) {
  map_->setCamera({{latitude, longitude}, altitude}, true);
}

void MapDemoWindow::snapshot() {
  SnapshotOptions options;
  options.camera = map_->camera();
  // The same 3:2 shape as the 240 by 160 preview, so the scaled picture fills it.
  options.size = QSize(1200, 800);
  options.dark = map_->isDark();
  auto snapshotter = std::make_shared<MapSnapshotter>(options);
  QPointer<MapDemoWindow> self(this);
  // The snapshotter and window are parameters, not captures: a coroutine copies its parameters
  // into its frame, whereas captures would die with the lambda when snapshot() returns, before the
  // co_await resumes.
  auto run = [](std::shared_ptr<MapSnapshotter> snapshotter, QPointer<MapDemoWindow> self) -> QCoro::Task<> {
    QElapsedTimer timer;
    timer.start();
    const MapSnapshot shot = co_await snapshotter->start();
    // The window may have been closed during the wait; from here on self is used without further
    // checks, as nothing below suspends.
    if (!self) co_return;
    // The name is fixed, so each snapshot overwrites the last.
    const QString path = QDir::temp().filePath(QStringLiteral("orvane-map-snapshot.png"));
    shot.image().save(path);
    self->preview_->setPixmap(QPixmap::fromImage(shot.image()).scaled(self->preview_->size(), Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation));
    self->log(QStringLiteral("snapshot %1 ms → %2%3")
                  .arg(timer.elapsed())
                  .arg(path, shot.error().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(shot.error())));
  };
  // The returned task is dropped on purpose: QCoro starts a task at once and lets it run to its
  // end without an owner.
  run(snapshotter, self);
}
