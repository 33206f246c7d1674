#include "NativePhotoMapView.h"

#include "MapGeometry.h"
#include "MapRouteTimeline.h"
#include "MapTileReadinessTracker.h"
#include "NativeMapCanvas.h"
#include "NativeMapStore.h"

#include "core/NotificationHub.h"
#include "core/WorkspaceContext.h"
#include "core/WorkspaceRegistry.h"
#include "design/DSSegmentedControl.h"
#include "design/NativePageHeader.h"

#include <QLabel>
#include <QResizeEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr double kPhotoAltitude = 620;
}

void NativePhotoMapView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(NativeTab::map, {
                                                 .build = [](WorkspaceContext&) -> QWidget* {
                                                   return new NativePhotoMapView(NativeMapStore::shared());
                                                 },
                                             });
}

NativePhotoMapView::NativePhotoMapView(NativeMapStore& store, QWidget* parent, std::shared_ptr<mapcanvas::TileCache> tiles)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new NativePageHeader(QStringLiteral("map"), QStringLiteral("拍摄地图"), QStringLiteral("EXIF GPS · 路线回览"));
  layers_ = new DSSegmentedControl(
      QVariantList{int(MapVisualLayerMode::routes), int(MapVisualLayerMode::heatmap), int(MapVisualLayerMode::both)},
      [](const QVariant& v) { return MapVisualLayer::title(MapVisualLayerMode(v.toInt())); });
  layers_->setFocusPolicy(Qt::NoFocus);
  layers_->setSelection(int(mode_));
  connect(layers_, &DSSegmentedControl::selectionChanged, this,
          [this](const QVariant& v) { setVisualLayerMode(MapVisualLayerMode(v.toInt())); });
  pill_ = new QLabel;
  pill_->setObjectName(QStringLiteral("map.pill"));
  header_->addTrailing(layers_);
  header_->addTrailing(pill_);
  layout->addWidget(header_);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("map.status"));
  status_->setContentsMargins(16, 4, 16, 6);
  status_->setTextFormat(Qt::PlainText);
  layout->addWidget(status_);

  canvas_ = new NativeMapCanvas(this, std::move(tiles));
  layout->addWidget(canvas_, 1);
  tracker_ = new MapTileReadinessTracker(this);
  canvas_->setTileTracker(tracker_);
  connect(canvas_, &NativeMapCanvas::photoSelected, this, &NativePhotoMapView::selectPhoto);

  timeline_ = new MapRouteTimeline(this);
  timeline_->setPlaybackAvailable(false, QStringLiteral("路线回放还未接入，稍后提供"));
  layout->addWidget(timeline_);
  connect(timeline_, &MapRouteTimeline::selectDay, this, &NativePhotoMapView::selectDay);
  connect(timeline_, &MapRouteTimeline::selectAll, this, &NativePhotoMapView::selectAll);

  emptyState_ = new QLabel(canvas_);
  emptyState_->setAlignment(Qt::AlignCenter);
  emptyState_->setTextFormat(Qt::PlainText);
  emptyState_->setWordWrap(true);
  emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);

  connect(&store_, &NativeMapStore::photoSnapshotChanged, this, &NativePhotoMapView::snapshotArrived);
  connect(&store_, &NativeMapStore::statsChanged, this, &NativePhotoMapView::refreshTexts);
  connect(&store_, &NativeMapStore::isLoadingChanged, this, &NativePhotoMapView::refreshTexts);
  connect(&NotificationHub::shared(), &NotificationHub::posted, this, [this](const QString& name, const QVariantMap& info) {
    if (name == Notifications::QAMapSelectDayRequested) selectDay(info.value(QStringLiteral("dayID")).toString());
  });
  snapshotArrived();
}

NativePhotoMapView::~NativePhotoMapView() = default;

void NativePhotoMapView::snapshotArrived() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  // The first snapshot with days runs the intro: the newest day, flown to.
  if (!selection_.didIntro && !snapshot.days.empty() && seenRevision_ != snapshot.indexRevision) {
    seenRevision_ = snapshot.indexRevision;
    selection_.didIntro = true;
    selectDay(snapshot.days.front().id);
  }
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::selectDay(const QString& dayID) {
  for (const MapDay& day : store_.photoSnapshot().days) {
    if (day.id != dayID) continue;
    selection_.didIntro = true;
    selection_.dayID = day.id;
    selection_.tripID.reset();
    selection_.photoID = day.bestPhoto ? std::optional(day.bestPhoto->filePath) : std::nullopt;
    cameraLabel_ = QStringLiteral("AI 行程");
    cameraMove_ = MapCameraMove(day.center, std::max(day.altitude, 1100.0), 0, 0, 2.1, cameraLabel_);
    refreshTexts();
    scheduleSync();
    return;
  }
}

void NativePhotoMapView::selectAll() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  selection_.dayID.reset();
  selection_.photoID.reset();
  selection_.tripID.reset();
  cameraLabel_ = QStringLiteral("全部路线");
  cameraMove_ = MapCameraMove(MapGeometry::center(snapshot.points), MapGeometry::overviewAltitude(snapshot.points), 0, 0,
                              2.1, cameraLabel_);
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::selectPhoto(const MapPhotoPoint& photo) {
  selection_.photoID = photo.filePath;
  cameraMove_ = MapCameraMove(photo.coordinate(), kPhotoAltitude, 0, 0, 1.2, QStringLiteral("照片"));
  scheduleSync();
}

void NativePhotoMapView::setVisualLayerMode(MapVisualLayerMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  layers_->setSelection(int(mode));
  scheduleSync();
}

void NativePhotoMapView::scheduleSync() {
  if (syncPending_) return;
  syncPending_ = true;
  QTimer::singleShot(0, this, [this] {
    syncPending_ = false;
    syncCanvas();
  });
}

void NativePhotoMapView::syncCanvas() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  input_.photos = MapVisibleData::visiblePhotos(snapshot, selection_);
  input_.trips = MapVisibleData::visibleTrips(snapshot, selection_);
  input_.indexRevision = snapshot.indexRevision;
  input_.selectedPhotoID = selection_.photoID;
  input_.selectedTripID = selection_.dayID ? selection_.dayID : selection_.tripID;
  input_.visualLayerMode = mode_;
  input_.usePhotoBubbles = true;
  input_.cameraMove = cameraMove_;
  input_.mapAlpha = 1;
  canvas_->apply(input_);
}

QString NativePhotoMapView::pillText() const {
  if (store_.isBackfilling()) return store_.progressLabel();
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  return QString::number(snapshot.days.size()) + QStringLiteral(" 天有路线 · 共 ") +
         QString::number(snapshot.archive.totalDays) + QStringLiteral(" 天 · ") +
         QString::number(snapshot.archive.totalPhotos) + QStringLiteral(" 张");
}

QString NativePhotoMapView::statusText() const {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  QString text = cameraLabel_ + QStringLiteral("  ");
  if (store_.isBackfilling()) return text + QStringLiteral("正在从原片 EXIF 读取拍摄位置…");
  const QLocale locale;
  return text + locale.toString(qlonglong(snapshot.days.size())) + QStringLiteral(" 天 · ") +
         locale.toString(qlonglong(snapshot.trips.size())) + QStringLiteral(" 段路线 · ") +
         locale.toString(qlonglong(snapshot.points.size())) + QStringLiteral(" 个定位点");
}

void NativePhotoMapView::refreshTexts() {
  timeline_->setDays(store_.photoSnapshot().days);
  timeline_->setLoading(store_.isLoading());
  timeline_->setSelectedDayID(selection_.dayID);
  pill_->setText(pillText());
  status_->setText(statusText());
  const bool empty = store_.photoSnapshot().points.empty();
  if (empty) {
    const bool reading = store_.isBackfilling();
    emptyState_->setText(reading ? QStringLiteral("正在读取拍摄位置\n正在离线读取原片 EXIF 定位，完成后自动生成路线。\n") +
                                       store_.progressLabel()
                                 : store_.isLoading() ? QStringLiteral("正在读拍摄位置…")
                                                      : QStringLiteral("暂无带定位的照片\n仅显示原片 EXIF 中包含 GPS 的照片，重新扫描后会自动出现。"));
    emptyState_->setGeometry(canvas_->rect());
  }
  emptyState_->setVisible(empty);
}

void NativePhotoMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emptyState_->setGeometry(canvas_->rect());
}
