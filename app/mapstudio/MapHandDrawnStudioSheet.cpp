/*
 * Runs the studio dialog in which a trip's map poster is shown, styled, walked through and
 * exported. User actions, the map view, the walker and finished background work change state_ and
 * then call stateChanged(), which writes that state back into the widgets. Slow work runs on other
 * threads from copies, and its results are taken up on the sheet's thread. Counters mark builds
 * and restyles that a newer one has replaced, and the code that follows an export checks that the
 * sheet still exists. Showing the sheet starts a build and hiding it retires that build.
 */
#include "MapHandDrawnStudioSheet.h"

#include "CityMapBlueprintBuilder.h"
#include "IllustratedCityMemoryMapView.h"
#include "IllustratedMapLayout.h"
#include "vision/MapRegionStyleResolver.h"
#include "vision/OnlineLandmarkSources.h"
#include "StudioPosterExport.h"
#include "platform/FileManager.h"
#include "StudioWalkerController.h"
#include "map/MapDrawnButton.h"

#include "core/Settings.h"
#include "core/WorkerPool.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSFocusRing.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSpacedLabel.h"
#include "design/DSSymbolView.h"
#include "design/DSSurfaceFrame.h"
#include "design/SymbolRegistry.h"

#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QFont sized(double pixels, QFont::Weight weight = QFont::Normal, DS::Font::Design design = DS::Font::Design::Default) {
  return DS::Font::system(pixels, weight, design);
}

// The alpha multiplies the label colour's own, so a label colour that is already translucent gets
// fainter still.
QColor primary(double alpha) {
  QColor c = DS::System::label.current();
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

// A symbol that follows the appearance, at the size of the text beside it.
DSSymbolView* glyph(const QString& name, qreal side, const DynamicColor& tone) {
  auto* view = new DSSymbolView(name, side, tone);
  // Rounded up, so a fractional side such as 10.5 gets an 11-point box and is not cut.
  view->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
  return view;
}

// A landmark chip: the pin symbol and the landmark's name on one line, cut with "…" at the
// column's edge, on the soft accent at 60 %.
class LandmarkChip : public MapDrawnButton {
 public:
  explicit LandmarkChip(QString name) : name_(std::move(name)) {
    setObjectName(QStringLiteral("studioLandmarkChip"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name_);
    // Ignoring the width hint lets the grid column set the chip's width, so a long name cannot
    // widen the panel.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(DS::Font::lineHeight(chipFont()) + 10)));
    // The closure reads the name, colours and width at paint time, so a resize or a change of
    // appearance needs just a repaint.
    draw = [this](QPainter& p, const QRectF& r) {
      QColor fill = DS::Color::accentSoft.current();
      fill.setAlphaF(fill.alphaF() * 0.6f);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, 9, 9);
      const QRectF pin(8, r.center().y() - 4.5, 9, 9);
      SymbolRegistry::paint(p, pin, QStringLiteral("mappin.and.ellipse"), DS::Color::accent.current());
      p.setFont(chipFont());
      p.setPen(DS::System::label.current());
      p.drawText(QPointF(pin.right() + 4, DS::Font::baselineCentredOn(chipFont(), r.center().y())), shownName());
    };
  }
  QString shownName() const {
    // Takes off 8 before the pin, 9 for the pin, 4 after it and 8 at the right edge: a chip 113
    // wide leaves 84 points for the name. The lower bound of zero covers a chip narrower than
    // these 29 points.
    return QFontMetricsF(chipFont()).elidedText(name_, Qt::ElideRight, std::max(0.0, width() - 8.0 - 9 - 4 - 8));
  }
  static QFont chipFont() { return DS::Font::system(10, QFont::Medium); }

 protected:
  bool event(QEvent* e) override {
    // Decided when the tip is asked for, since whether the name is cut depends on the current
    // width. A name shown in full sets an empty tip, and Qt then shows none.
    if (e->type() == QEvent::ToolTip) setToolTip(shownName() == name_ ? QString() : name_);
    return MapDrawnButton::event(e);
  }

 private:
  QString name_;
};

QLabel* label(const QString& text, double size, QFont::Weight weight, bool secondary, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // names come from outside
  l->setFont(sized(size, weight));
  // The muted tone comes from a palette role, not from a fixed colour, so it changes when the
  // palette does.
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedSize(QWIDGETSIZE_MAX, 1);
  line->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.28);"));
  return line;
}

// A symbol the registry does not hold gives a null icon, which the camera buttons test for before
// falling back to a text sign.
QIcon symbol(const QString& name, double side, const QColor& color) {
  return SymbolRegistry::contains(name) ? QIcon(SymbolRegistry::pixmap(name, side, color, 2.0)) : QIcon();
}

// Written as #AARRGGBB, which Qt style sheets read with its alpha: white at alpha 128 becomes
// #80ffffff.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The common start of the export banners: success appends a tick, and a failed reveal appends its
// reason.
const QString kExported = QStringLiteral("已导出 2x 高清手绘地图 PNG");

// The stage: the poster centred over the page, with its shadow, and the camera controls in the
// bottom right corner. The poster keeps clear of the controls' band (smaller than its preview
// scale when the stage is short of room), so they never lie over its photo chips or caption.
class StageBackdrop : public QWidget {
 public:
  static constexpr int kMargin = 18;
  static constexpr int kGap = 12;

  // The poster becomes a child of the stage, and the filter lets the stage hear of size changes
  // the poster makes itself.
  explicit StageBackdrop(IllustratedCityMemoryMapView* poster) : poster_(poster) {
    poster_->setParent(this);
    poster_->installEventFilter(this);
  }
  // Takes both widgets at once, because place() tests controls_ and then uses loading_ as well.
  // Until this call place() does nothing.
  void setOverlays(QWidget* controls, QWidget* loading) {
    controls_ = controls;
    loading_ = loading;
    controls_->setParent(this);
    loading_->setParent(this);
    place();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor page = palette().color(QPalette::Window).darker(106);
    page.setAlphaF(0.72f);
    p.fillRect(rect(), page);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow is the poster's rectangle moved down 10 points, drawn as six nested shapes from
    // the widest, 18 points out, to the narrowest, 3 points out. Each has alpha int(8.5) = 8, so
    // they add up towards the poster and thin out at the rim.
    const QRectF r = QRectF(poster_->geometry()).translated(0, 10);
    for (int i = 6; i >= 1; --i) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, int(255 * 0.2 / 6)));
      p.drawRoundedRect(r.adjusted(-i * 3, -i * 3, i * 3, i * 3), 12 + i * 3, 12 + i * 3);
    }
  }
  void resizeEvent(QResizeEvent*) override { place(); }
  // A control's new text changes the capsule's size.
  bool event(QEvent* event) override {
    // Qt sends LayoutRequest to the parent when a child's size hint changes, for example when the
    // mode button's text switches.
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
  }
  // The poster's size follows its aspect.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // place() resizes the poster itself through setRoom(), so resizes that arrive while it runs
    // are skipped.
    if (watched == poster_ && event->type() == QEvent::Resize && !placing_) place();
    return QWidget::eventFilter(watched, event);
  }

 private:
  // Lays out in a fixed order: the capsule in its corner, then the poster in the room left above
  // it, then the loading card over the poster's centre. The poster's size is read back after
  // setRoom(), since the poster picks its own size within the room.
  void place() {
    if (!controls_ || placing_) return;
    placing_ = true;
    const QRect inner = rect().marginsRemoved(QMargins(kMargin, kMargin, kMargin, kMargin));
    const QSize capsule = controls_->sizeHint();
    // QRect::right() is the last pixel inside, hence the + 1. On a stage 811 wide, right() is 792,
    // so a capsule 300 wide starts at 493 and ends 18 points from the edge.
    controls_->setGeometry(QRect(QPoint(inner.right() + 1 - capsule.width(), inner.bottom() + 1 - capsule.height()), capsule));
    // The capsule's full height plus the gap is taken off the bottom across the whole width, not
    // just beside the capsule.
    QRect room = inner.adjusted(0, 0, 0, -(capsule.height() + kGap));
    poster_->setRoom(room.size());
    QRect posterRect(QPoint(), poster_->size());
    posterRect.moveCenter(room.center());
    poster_->move(posterRect.topLeft());
    QRect card(QPoint(), loading_->sizeHint());
    card.moveCenter(posterRect.center());
    loading_->setGeometry(card);
    placing_ = false;
    // The backdrop paints the poster's shadow, so it must repaint whenever the poster may have
    // moved.
    update();
  }

  IllustratedCityMemoryMapView* poster_;
  QWidget* controls_ = nullptr;
  QWidget* loading_ = nullptr;
  bool placing_ = false;
};

}  // namespace

// Connects the walker and the application state, then builds the header, stage and side panel, and
// last of all fills them from state_. No build starts here; that waits for showEvent().
MapHandDrawnStudioSheet::MapHandDrawnStudioSheet(std::vector<MapDay> days, std::optional<MapDay> selectedDay,
                                                 QHash<QString, QString> dayPlaceNames, QWidget* parent,
                                                 StudioAssetServices services)
    : QDialog(parent),
      days_(std::move(days)),
      selectedDay_(std::move(selectedDay)),
      dayPlaceNames_(std::move(dayPlaceNames)),
      services_(std::move(services)),
      walker_(new StudioWalkerController(this)) {
  revealFile = [this](const QString& path) {
    // Saved either way: the banner keeps saying so, and that the file manager did not show it.
    FileManager::reveal({path}, this, [this](const QString& failure) {
      // Runs when the file manager reports a failure. The file itself is written by then, so the
      // banner still counts as a success.
      state_.statusBanner = kExported + QStringLiteral("；") + failure;
      state_.statusIsFailure = false;
      stateChanged();
    });
  };
  renderPoster = &StudioPosterExport::renderPNG;
  setWindowTitle(QStringLiteral("可走进去的 3D 手绘回忆地图"));
  setFixedSize(1100, 740);
  // The walker reports the start and end of a stroll here, which keeps the button's text right
  // when a stroll ends by itself.
  connect(walker_, &StudioWalkerController::strollingChanged, this, [this](bool strolling) {
    state_.isStrollingAll = strolling;
    stateChanged();
  });
  // Any state other than active, a merely inactive window included, pauses the little traveller.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) walker_->resume();
    else walker_->pause();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeHeader());
  layout->addWidget(divider());
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(makeStage(), 1);
  auto* vline = new QFrame;
  vline->setFixedWidth(1);
  vline->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.28);"));
  row->addWidget(vline);
  row->addWidget(makeSidePanel());
  layout->addLayout(row, 1);
  // Must follow the three make functions, because it writes to widgets that each of them creates.
  stateChanged();
}

// Moves the counter on, so a build still holding the earlier number no longer matches.
MapHandDrawnStudioSheet::~MapHandDrawnStudioSheet() { ++generation_; }

// Built afresh from state_ on each call, so callers see the current scope, names and region.
// Without a selected day there is nothing narrower to show, so the whole set of trips is used
// whatever the switch says.
CityMapBlueprint MapHandDrawnStudioSheet::cityBlueprint() const {
  return CityMapBlueprintBuilder::build({.days = days_,
                                         .selectedDay = selectedDay_,
                                         .useAllTrips = state_.useAllTrips || !selectedDay_,
                                         .dayPlaceNames = dayPlaceNames_,
                                         .resolvedStopNames = state_.resolvedStopNames,
                                         .regionCityHint = state_.regionCityHint,
                                         .regionISOCountryCode = state_.regionISOCountryCode});
}

// Prefers the name resolved for the selected day, then the one passed to the constructor, then the
// blueprint's title. A name that is empty after cleaning goes straight to the title and does not
// try the next source.
QString MapHandDrawnStudioSheet::activePlaceLabel() const {
  const QString title = cityBlueprint().title;
  if (!selectedDay_) return title;
  QString name;
  if (state_.resolvedStopNames.contains(selectedDay_->id)) name = state_.resolvedStopNames.value(selectedDay_->id);
  else if (dayPlaceNames_.contains(selectedDay_->id)) name = dayPlaceNames_.value(selectedDay_->id);
  else return title;
  const QString cleaned = CityMapBlueprintBuilder::cleanPlaceName(name);
  return cleaned.isEmpty() ? title : cleaned;
}

// Names what a build depends on: scope, day and aspect. Without a selected day and with the switch
// off it reads "map-false-all-" plus the aspect. Night mode is left out because restylize()
// handles it without a new build.
QString MapHandDrawnStudioSheet::assetTaskIdentity() const {
  return QStringLiteral("map-") + (state_.useAllTrips ? QStringLiteral("true") : QStringLiteral("false")) +
         QStringLiteral("-") + (selectedDay_ ? selectedDay_->id : QStringLiteral("all")) + QStringLiteral("-") +
         MapPosterAspects::rawValue(state_.poster.aspect);
}

// Evaluated on each call, so a change of the system setting applies from the next movement on.
bool MapHandDrawnStudioSheet::reduceMotion() const {
  return reduceMotionOverride_.value_or(Appearance::shared().reduceMotion());
}

void MapHandDrawnStudioSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  MapRegionStyleResolver::purgeLegacyManualPreferences(Settings::shared());
  // Follows the system's appearance on the first showing only, so a day or night choice made later
  // survives closing and reopening. It comes before the build, which then starts with the right
  // mode.
  if (!state_.didSyncColorScheme) {
    state_.didSyncColorScheme = true;
    setNightMode(Appearance::shared().isDark());
  }
  // hideEvent() clears the identity, so a reopened sheet builds again. A show event that arrives
  // while the same build is current does not restart it.
  if (runningIdentity_ != assetTaskIdentity()) restartBuild();
}

// Stops what belongs to a visible sheet, the walk and the build. An export that is already drawing
// goes on, and exportWithDialog() checks the visibility once the drawing is done.
void MapHandDrawnStudioSheet::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  walker_->stopAll();
  state_.isStrollingAll = false;
  ++generation_;  // the build goes with the sheet
  runningIdentity_.clear();
}

// Records the identity before starting, so showEvent() can tell this build from an outdated one.
// The raised counter retires the previous build.
void MapHandDrawnStudioSheet::restartBuild() {
  runningIdentity_ = assetTaskIdentity();
  const std::uint64_t generation = ++generation_;
  StudioAssetPipeline::build(this, generation, services_);
}

// The early return also ends the round trip when the picker reports a value the state already
// holds, since refreshSidePanel() sets the picker from the state.
void MapHandDrawnStudioSheet::setAspect(MapPosterAspect aspect) {
  if (state_.poster.aspect == aspect) return;
  state_.poster.aspect = aspect;
  map_->refreshGeometry();
  // A hidden sheet just keeps the new aspect, and showEvent() builds with it later.
  if (isVisible()) restartBuild();
  stateChanged();
}

void MapHandDrawnStudioSheet::setUseAllTrips(bool all) {
  if (state_.useAllTrips == all) return;
  state_.useAllTrips = all;
  // Another scope is another region: the old city must not choose its theme.
  state_.regionCityHint.clear();
  if (isVisible()) restartBuild();
  stateChanged();
}

// Needs no new build: the raw map image stays and is painted again in the other mode.
void MapHandDrawnStudioSheet::setNightMode(bool night) {
  if (state_.poster.isNightMode == night) return;
  state_.poster.isNightMode = night;
  restylize();
  stateChanged();
}

// Paints the raw map again for the current theme and mode on a worker thread. Until a snapshot has
// arrived there is nothing to paint. The old picture stays visible until the new one is ready.
void MapHandDrawnStudioSheet::restylize() {
  if (state_.rawSnapshot.isNull()) return;
  // Two quick switches take the numbers 1 and 2. When the first picture arrives the counter stands
  // at 2, so that picture is dropped.
  const std::uint64_t restyle = ++restyleGeneration_;
  // What the job needs is copied here on the sheet's thread, so the worker does not read state_
  // while it changes. Copying the QImage shares its pixels.
  auto paint = services_.stylize;
  const QImage raw = state_.rawSnapshot;
  const MapRegionTheme theme = cityBlueprint().regionTheme;
  const bool night = state_.poster.isNightMode;
  const QString key = state_.rawSnapshotCacheKey;
  QPointer<MapHandDrawnStudioSheet> self(this);
  auto job = [paint, raw, theme, night, key] { return paint(raw, theme, night, key); };
  auto future = QtConcurrent::run(job);
  auto* watcher = new QFutureWatcher<QImage>(this);
  // The watcher is a child of the sheet and the sheet is the receiver, so the result arrives on
  // the sheet's thread, and not at all once the sheet is gone.
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, restyle] {
    watcher->deleteLater();
    if (restyle != restyleGeneration_) return;  // a later switch wins
    state_.poster.stylizedMap = watcher->result();
    stateChanged();
  });
  // Set after connecting, so a job that finishes at once still reports through the slot above.
  watcher->setFuture(future);
}

// Sends the traveller to the point and opens the popover from the walker's callback, not at the
// tap. Without a popover it is a plain walk. The guarded pointer covers a sheet destroyed before
// the callback runs.
void MapHandDrawnStudioSheet::walkMiniTraveler(QPointF point, std::optional<InteractiveLandmarkPopoverData> popover) {
  QPointer<MapHandDrawnStudioSheet> self(this);
  walker_->walk(point, reduceMotion(), [self, popover] {
    if (!self || !popover) return;
    // Set before the item changes, so the popover opens with this motion and not the one left by
    // an earlier action.
    self->map_->setPopoverMotion(0.34, 0.8);
    self->state_.poster.selectedItem = popover;
    self->stateChanged();
  });
}

// One button both starts and stops. Starting does not set the flag here; the walker's
// strollingChanged signal does that.
void MapHandDrawnStudioSheet::toggleFullRouteStroll() {
  if (state_.isStrollingAll) {
    walker_->stopAll();
    state_.isStrollingAll = false;
    stateChanged();
    return;
  }
  const CityMapBlueprint blueprint = cityBlueprint();
  const QSizeF canvas = MapPosterAspects::canvasSize(state_.poster.aspect);
  std::vector<StudioWalkerController::RouteStop> stops;
  for (const CityMapStopPin& pin : blueprint.stops) {
    const QPointF unit = state_.poster.stopScreenPoints.value(pin.id, QPointF(0.5, 0.5));
    // Stop positions are fractions of the poster: (0.25, 0.5) on a canvas of 800 by 600 is the
    // point (200, 300). A stop without a known position goes to the middle.
    stops.push_back({pin.id, QPointF(unit.x() * canvas.width(), unit.y() * canvas.height())});
  }
  if (stops.empty()) return;
  QPointer<MapHandDrawnStudioSheet> self(this);
  // The blueprint and the stops are captured as copies made together, one route stop per pin in
  // the same order, so a single bounds check covers both lists and later scope changes do not
  // shift the index.
  walker_->startRouteStroll(stops, reduceMotion(), [self, blueprint, stops](int i) {
    if (!self || i < 0 || size_t(i) >= blueprint.stops.size()) return;
    self->map_->setPopoverMotion(0.36, 0.8);  // a stroll's stop opens a touch slower than a walk's
    self->state_.poster.selectedItem =
        IllustratedMapLayout::stopPopover(blueprint, blueprint.stops[size_t(i)], i, stops[size_t(i)].point,
                                          self->state_.poster.stopAIMemories, IllustratedMapLayout::StopTap::Stroll);
    self->stateChanged();
  });
}

// The popover is worked out first, because its screen point is also where the traveller walks.
void MapHandDrawnStudioSheet::selectLandmarkChip(const DiscoveredRegionalLandmark& landmark) {
  const auto popover = IllustratedMapLayout::landmarkChipPopover(cityBlueprint(), landmark,
                                                                  MapPosterAspects::canvasSize(state_.poster.aspect));
  walkMiniTraveler(popover.screenPoint, popover);
}

void MapHandDrawnStudioSheet::zoomIn() {
  map_->animateCamera(IllustratedMapLayout::zoomIn(state_.poster.camera), 0.32, 0.82, reduceMotion());
}

void MapHandDrawnStudioSheet::zoomOut() {
  map_->animateCamera(IllustratedMapLayout::zoomOut(state_.poster.camera), 0.32, 0.82, reduceMotion());
}

// Closes the open popover as well as moving the camera back to its default, which the empty braces
// stand for.
void MapHandDrawnStudioSheet::resetView() {
  map_->setPopoverMotion(0.36, 0.82);
  state_.poster.selectedItem.reset();
  map_->animateCamera({}, 0.36, 0.82, reduceMotion());
  stateChanged();
}

void MapHandDrawnStudioSheet::toggle3D() {
  state_.poster.is3DMode = !state_.poster.is3DMode;
  stateChanged();
}

// isExporting stays true from the first click until the save dialog closes, so further clicks are
// ignored. A QCoro task runs from the call on, so the returned handle can be dropped.
void MapHandDrawnStudioSheet::exportHDPoster() {
  if (state_.isExporting) return;
  exportWithDialog();
}

// Marks the export as running and clears the old banner, then draws the poster from a copy of the
// scene. It leaves isExporting set even when drawing succeeds, so each caller has to clear it on
// every path where the sheet still exists.
QCoro::Task<std::optional<QByteArray>> MapHandDrawnStudioSheet::renderForExport() {
  state_.isExporting = true;
  state_.statusBanner.reset();
  stateChanged();
  PosterScene scene = state_.poster;
  // The blueprint is renewed in the copy, so the poster shows the scope and names valid at the
  // moment of the click.
  scene.blueprint = cityBlueprint();
  // A 2x poster takes seconds to draw: a worker draws it, the window stays live and says so.
  static QThreadPool& pool = WorkerPool::make(1, QThread::LowPriority);
  // The closure owns its renderer and its scene, so the worker does not touch the sheet, and edits
  // made while it draws do not reach the poster. The pool is created once and shared by all
  // sheets.
  auto draw = [render = renderPoster, scene = std::move(scene)] { return render(scene); };
  QFuture<std::optional<QByteArray>> drawing = QtConcurrent::run(&pool, std::move(draw));
  // The sheet may be gone when this resumes, so no member is used from here on. The callers check
  // for that.
  std::optional<QByteArray> png = co_await std::move(drawing);
  co_return png;
}

// Ends the export in the same step as it reports the failure, so the button can be used again.
void MapHandDrawnStudioSheet::exportFailed(const QString& banner) {
  state_.isExporting = false;
  state_.statusBanner = banner;
  state_.statusIsFailure = true;
  stateChanged();
}

// Draws first and asks for the file name afterwards, so a failed drawing is reported without a
// dialog having been opened.
QCoro::Task<> MapHandDrawnStudioSheet::exportWithDialog() {
  QPointer<MapHandDrawnStudioSheet> self(this);
  QCoro::Task<std::optional<QByteArray>> rendering = renderForExport();
  const std::optional<QByteArray> png = co_await std::move(rendering);
  // Has to come before any use of a member: the sheet can be destroyed while the worker draws.
  if (!self) co_return;
  if (!png) {
    exportFailed(QStringLiteral("渲染失败"));
    co_return;
  }
  if (!isVisible()) {  // closed while it was drawn
    state_.isExporting = false;
    stateChanged();
    co_return;
  }
  // Kept in a member because open() returns at once and this coroutine ends before the user has
  // chosen a file.
  pendingPNG_ = *png;
  auto* dialog = new QFileDialog(this, QStringLiteral("导出 2x 高清手绘地图 PNG"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
  dialog->setDefaultSuffix(QStringLiteral("png"));
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The system may name a desktop folder that does not exist. The dialog then keeps its own
  // starting folder.
  if (!desktop.isEmpty() && QDir(desktop).exists()) dialog->setDirectory(desktop);
  dialog->selectFile(StudioPosterExport::proposedFileName(activePlaceLabel()));
  // finished covers saving and cancelling alike, so the export ends and the image is released
  // whichever way the dialog closes.
  connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
    state_.isExporting = false;
    // The dialog can still be read here, because deletion on close is deferred to the event loop.
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
      pendingPNG_.clear();
      stateChanged();
      return;
    }
    const QString path = chosen.front();
    // An empty result means the file was written; otherwise it carries the reason, which goes into
    // the banner.
    const auto error = StudioPosterExport::write(pendingPNG_, path);
    pendingPNG_.clear();
    if (error) {
      state_.statusBanner = QStringLiteral("保存失败：") + *error;
      state_.statusIsFailure = true;
    } else {
      if (revealFile) revealFile(path);
      state_.statusBanner = kExported + QStringLiteral(" ✓");
      state_.statusIsFailure = false;
      emit exported(path);
    }
    stateChanged();
  });
  // open() is modal to the sheet but does not block, unlike exec(), so the map goes on being drawn
  // behind the dialog.
  dialog->open();
}

// Exports to a given path without a dialog and without revealing the file, and it also completes
// while the sheet is hidden. The path is taken by value because a reference could dangle across
// the co_await. A call during another export returns without doing anything.
QCoro::Task<> MapHandDrawnStudioSheet::exportTo(QString path) {
  if (state_.isExporting) co_return;
  QPointer<MapHandDrawnStudioSheet> self(this);
  QCoro::Task<std::optional<QByteArray>> rendering = renderForExport();
  const std::optional<QByteArray> png = co_await std::move(rendering);
  if (!self) co_return;
  if (!png) {
    exportFailed(QStringLiteral("渲染失败"));
    co_return;
  }
  if (const auto error = StudioPosterExport::write(*png, path)) {
    exportFailed(QStringLiteral("保存失败：") + *error);
    co_return;
  }
  state_.isExporting = false;
  state_.statusBanner = kExported + QStringLiteral(" ✓");
  state_.statusIsFailure = false;
  emit exported(path);
  stateChanged();
}

QWidget* MapHandDrawnStudioSheet::makeHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 12, 20, 12);
  row->setSpacing(12);
  const QColor accent = DS::Color::accent.current();
  auto* badge = new QLabel;
  badge->setFixedSize(34, 34);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(SymbolRegistry::pixmap(QStringLiteral("map.fill"), 15, accent, devicePixelRatioF()));
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(css(DS::Color::accentSoft.current())));
  row->addWidget(badge);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = label(QStringLiteral("可走进去的 3D 手绘回忆地图"), 15.5, QFont::DemiBold, false);
  title->setFont(sized(15.5, QFont::DemiBold, DS::Font::Design::Rounded));
  titles->addWidget(title);
  titles->addWidget(label(QStringLiteral("粉彩手绘街区 · 20+ 地域专属立体贴纸地标 · 点击任意地标让小人漫步走进端侧 AI 记忆"),
                          11, QFont::Normal, true));
  row->addLayout(titles);
  row->addStretch(1);
  strollButton_ = new QPushButton;
  strollButton_->setFocusPolicy(Qt::TabFocus);
  // Push buttons in a QDialog are auto-default, so without this Return could press one while the
  // focus is elsewhere.
  strollButton_->setAutoDefault(false);
  DSFocusRing::setShape(strollButton_, DSFocusRing::kCapsule);
  strollButton_->setFixedHeight(30);
  strollButton_->setFont(sized(11.5, QFont::DemiBold, DS::Font::Design::Rounded));
  strollButton_->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 15px; padding: 0 14px; }")
          .arg(css(accent)));
  connect(strollButton_, &QPushButton::clicked, this, &MapHandDrawnStudioSheet::toggleFullRouteStroll);
  row->addWidget(strollButton_);
  // A 28-point glass circle with the "xmark".
  auto* close = new MapDrawnButton;
  close->setObjectName(QStringLiteral("studioClose"));
  close->setFixedSize(28, 28);
  DSFocusRing::setShape(close, DSFocusRing::kCapsule);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(QStringLiteral("关闭"));
  close->setAccessibleName(QStringLiteral("关闭"));
  close->draw = [](QPainter& p, const QRectF& r) {
    DSSurface::glassCircle(std::nullopt, false).paint(p, r);
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QStringLiteral("xmark"),
                          DS::System::label.current());
  };
  // reject() hides the sheet, and hideEvent() then stops the walk and the build.
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  row->addWidget(close);
  return header;
}

// Builds the map view, the camera capsule and the loading card, and hands them to the backdrop,
// which positions them. Texts and icons that depend on state are filled in by stateChanged().
QWidget* MapHandDrawnStudioSheet::makeStage() {
  map_ = new IllustratedCityMemoryMapView(state_.poster, *walker_);
  // Passed as a function, so the map asks for the current setting each time.
  map_->reduceMotion = [this] { return reduceMotion(); };
  // A tap ends the full stroll in the state before the single walk to the tapped place begins.
  map_->onWalkToPoint = [this](QPointF point, InteractiveLandmarkPopoverData popover) {
    state_.isStrollingAll = false;
    walkMiniTraveler(point, popover);
  };
  // The map changes state_.poster itself and reports afterwards, so lastNight_ is what reveals a
  // day or night switch. Panning, zooming and other changes leave the two equal and cause no new
  // painting.
  map_->onChanged = [this] {
    // The map's own day/night switch re-paints the base map.
    if (!state_.rawSnapshot.isNull() && lastNight_ != state_.poster.isNightMode) restylize();
    lastNight_ = state_.poster.isNightMode;
    stateChanged();
  };
  auto* stage = new StageBackdrop(map_);
  stage_ = stage;

  auto* capsule = new DSSurfaceFrame(DSSurface::glassCapsule(std::nullopt, false));
  capsule->setObjectName(QStringLiteral("studioCameraControls"));
  capsule->setPadding(QMargins(6, 6, 6, 6));
  auto* controls = new QHBoxLayout(capsule);
  controls->setSpacing(6);
  const QColor ink = palette().color(QPalette::WindowText);
  modeButton_ = new QPushButton;
  modeButton_->setFocusPolicy(Qt::TabFocus);
  modeButton_->setAutoDefault(false);
  DSFocusRing::setShape(modeButton_, DSFocusRing::kCapsule);
  modeButton_->setFixedHeight(28);
  modeButton_->setFont(sized(11, QFont::DemiBold));
  connect(modeButton_, &QPushButton::clicked, this, &MapHandDrawnStudioSheet::toggle3D);
  controls->addWidget(modeButton_);
  // Makes one round camera button. The action is a member function of the sheet, and the fallback
  // sign appears when the registry has no such symbol.
  const auto round = [&](const QString& name, const QString& fallback, auto action, const QString& tip = {}) {
    auto* b = new QPushButton;
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(false);
    DSFocusRing::setShape(b, DSFocusRing::kCapsule);
    b->setFixedSize(28, 28);
    b->setIcon(symbol(name, 11, ink));
    if (b->icon().isNull()) b->setText(fallback);
    b->setToolTip(tip);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 14px; }").arg(css(primary(0.07))));
    connect(b, &QPushButton::clicked, this, action);
    return b;
  };
  controls->addWidget(round(QStringLiteral("plus"), QStringLiteral("+"), &MapHandDrawnStudioSheet::zoomIn));
  zoomReadout_ = label(QString(), 10.5, QFont::DemiBold, true);
  zoomReadout_->setFont(sized(10.5, QFont::DemiBold, DS::Font::Design::Monospaced));
  // The reserved width keeps the buttons on either side in place while short readouts change.
  zoomReadout_->setMinimumWidth(38);
  zoomReadout_->setAlignment(Qt::AlignCenter);
  controls->addWidget(zoomReadout_);
  controls->addWidget(round(QStringLiteral("minus"), QStringLiteral("−"), &MapHandDrawnStudioSheet::zoomOut));
  controls->addWidget(round(QStringLiteral("house"), QStringLiteral("⌂"), &MapHandDrawnStudioSheet::resetView,
                            QStringLiteral("重置画卷视角")));
  controls_ = capsule;

  auto* loading = new DSSurfaceFrame(DSSurface::glassRect(14, std::nullopt, false));
  loading->setPadding(QMargins(18, 12, 18, 12));
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->setSpacing(8);
  loadingSpinner_ = new DSActivitySpinner(22, DS::System::secondaryLabel.current());
  loadingSpinner_->setObjectName(QStringLiteral("studioLoadingSpinner"));
  loadingColumn->addWidget(loadingSpinner_, 0, Qt::AlignHCenter);
  loadingText_ = label(QStringLiteral("正在联网检索当地标志性 3D 地标并手绘粉彩街区…"), 11.5, QFont::Medium, true);
  loadingText_->setAlignment(Qt::AlignHCenter);
  loadingColumn->addWidget(loadingText_);
  loadingCard_ = loading;
  // Comes last, because placing the overlays reads the size hints of their finished contents.
  stage->setOverlays(capsule, loading);
  return stage_;
}

// Builds the panel's fixed structure once. refreshSidePanel() later fills in the texts, colours,
// selections and landmark chips.
QWidget* MapHandDrawnStudioSheet::makeSidePanel() {
  auto* scroll = new QScrollArea;
  scroll->setFixedWidth(288);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(15);

  scopeSection_ = new QWidget;
  auto* scopeColumn = new QVBoxLayout(scopeSection_);
  scopeColumn->setContentsMargins(0, 0, 0, 0);
  scopeColumn->setSpacing(6);
  scopeColumn->addWidget(label(QStringLiteral("回忆范围（同区域 260km 自动聚合）"), 11.5, QFont::DemiBold, true));
  // The two values are the useAllTrips flag itself: false is the selected day and true is the
  // whole region.
  scope_ = new DSSegmentedControl({false, true}, [](const QVariant& v) {
    return v.toBool() ? QStringLiteral("同区域多日总览") : QStringLiteral("当前拍摄日");
  });
  scope_->setAccessibilityLabel(QStringLiteral("回忆范围"));
  scope_->setControlHeight(28);
  scope_->setEqualWidth(true);
  scope_->setAccentSelection(false);
  connect(scope_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& v) { setUseAllTrips(v.toBool()); });
  scopeColumn->addWidget(scope_);
  // Without a selected day both choices would show the same map, so the section is hidden.
  scopeSection_->setVisible(selectedDay_.has_value());
  column->addWidget(scopeSection_);

  auto* style = new DSSurfaceFrame(DSSurface::scrollCard(14));
  style->setPadding(QMargins(11, 11, 11, 11));
  auto* styleColumn = new QVBoxLayout(style);
  styleColumn->setSpacing(6);
  auto* styleHead = new QHBoxLayout;
  styleHead->setSpacing(6);
  stylePalette_ = glyph(QStringLiteral("paintpalette"), 12, DS::Color::accent);
  styleHead->addWidget(stylePalette_);
  styleHead->addWidget(label(QStringLiteral("自动地域水彩风格"), 11.5, QFont::DemiBold, false));
  styleHead->addStretch(1);
  styleBadge_ = label(QString(), 9.5, QFont::DemiBold, false);
  styleHead->addWidget(styleBadge_);
  styleColumn->addLayout(styleHead);
  auto* styleLine = new QHBoxLayout;
  styleLine->setSpacing(6);
  styleSwatches_ = new QLabel;
  styleLine->addWidget(styleSwatches_);
  styleName_ = label(QString(), 11, QFont::Medium, false);
  styleLine->addWidget(styleName_, 1);
  styleColumn->addLayout(styleLine);
  styleBasis_ = label(QString(), 10, QFont::Normal, true);
  styleBasis_->setWordWrap(true);
  styleColumn->addWidget(styleBasis_);
  column->addWidget(style);

  auto* aspectColumn = new QVBoxLayout;
  aspectColumn->setSpacing(6);
  aspectColumn->addWidget(label(QStringLiteral("画卷比例"), 11.5, QFont::DemiBold, true));
  QVariantList aspects;
  // The enum travels through QVariant as an int and is cast back in the title function and in the
  // slot.
  for (MapPosterAspect a : MapPosterAspects::kAll) aspects << int(a);
  aspectPicker_ = new DSSegmentedControl(
      aspects, [](const QVariant& v) { return MapPosterAspects::title(MapPosterAspect(v.toInt())); });
  aspectPicker_->setAccessibilityLabel(QStringLiteral("画卷比例"));
  aspectPicker_->setControlHeight(28);
  aspectPicker_->setEqualWidth(true);
  aspectPicker_->setAccentSelection(false);
  connect(aspectPicker_, &DSSegmentedControl::selectionChanged, this,
          [this](const QVariant& v) { setAspect(MapPosterAspect(v.toInt())); });
  aspectColumn->addWidget(aspectPicker_);
  column->addLayout(aspectColumn);

  auto* guide = new DSSurfaceFrame(DSSurface::scrollCard(16));
  guide->setPadding(QMargins(12, 12, 12, 12));
  auto* guideColumn = new QVBoxLayout(guide);
  guideColumn->setSpacing(6);
  auto* guideHead = new QHBoxLayout;
  guideHead->setSpacing(6);
  guideHead->addWidget(glyph(QStringLiteral("figure.walk.motion"), 12, DS::Color::accent));
  guideHead->addWidget(label(QStringLiteral("互动指南 · 走进去的回忆"), 11.5, QFont::DemiBold, false));
  guideHead->addStretch(1);
  guideColumn->addLayout(guideHead);
  auto* guideText = new DSSpacedLabel(QStringLiteral("• 触控板双指捏合无极缩放、双指丝滑漫游平移\n"
                                                     "• 点击任意 3D 贴纸地标或站点，手绘小人会沿着地图走到该处并展开端侧 AI 光影记忆\n"
                                                     "• 右上角 ☀️ / 🌙 可切换晨曦粉彩与星夜蓝调手绘"),
                                      sized(10.5), DS::System::secondaryLabel, 3);
  guideText->setObjectName(QStringLiteral("studioGuideText"));
  guideColumn->addWidget(guideText);
  column->addWidget(guide);

  landmarkCard_ = new DSSurfaceFrame(DSSurface::scrollCard(16));
  static_cast<DSSurfaceFrame*>(landmarkCard_)->setPadding(QMargins(12, 12, 12, 12));
  auto* landmarkColumn = new QVBoxLayout(landmarkCard_);
  landmarkColumn->setSpacing(6);
  landmarkTitle_ = label(QStringLiteral("已绘制当地 3D 地标（点击可漫步前往）"), 10.5, QFont::DemiBold, true);
  landmarkTitle_->setObjectName(QStringLiteral("studioLandmarkTitle"));
  landmarkTitle_->setWordWrap(true);
  landmarkColumn->addWidget(landmarkTitle_);
  landmarkGrid_ = new QWidget;
  // The container owns this layout, which stays empty until refreshSidePanel() adds the chips.
  new QGridLayout(landmarkGrid_);
  landmarkColumn->addWidget(landmarkGrid_);
  column->addWidget(landmarkCard_);

  column->addWidget(divider());
  // The full-width accent button: a white mini spinner while it renders, else its symbol.
  auto* exportButton = new MapDrawnButton;
  exportButton->setObjectName(QStringLiteral("studioExport"));
  exportButton->setFixedHeight(36);
  DSFocusRing::setShape(exportButton, 12);
  exportButton->setCursor(Qt::PointingHandCursor);
  DSActivitySpinner::configure(exportSpin_);
  // Repaints the button at each step of the animation, since the spinner is drawn by the button
  // and is not a widget of its own.
  connect(&exportSpin_, &QVariantAnimation::valueChanged, exportButton, qOverload<>(&QWidget::update));
  exportButton->draw = [this, exportButton](QPainter& p, const QRectF& r) {
    QColor fill = DS::Color::accent.current();
    if (!exportButton->isEnabled()) fill = fill.lighter(130);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 12, 12);
    const QFont font = sized(12, QFont::DemiBold, DS::Font::Design::Rounded);
    const QString text = exportButton->text();
    const qreal sign = 12, gap = 6;
    // Symbol, gap and text are centred as one block: a text of 100 points makes 118, so on a
    // button 256 wide the symbol starts at 69.
    const qreal w = sign + gap + QFontMetricsF(font).horizontalAdvance(text);
    const QRectF mark(r.center().x() - w / 2, r.center().y() - sign / 2, sign, sign);
    if (state_.isExporting) {
      DSActivitySpinner::paint(p, mark, Qt::white, exportSpin_.currentValue().toInt());
    } else {
      SymbolRegistry::paint(p, mark, QStringLiteral("square.and.arrow.down"), Qt::white);
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(mark.right() + gap, DS::Font::baselineCentredOn(font, r.center().y())), text);
  };
  exportButton_ = exportButton;
  connect(exportButton_, &QAbstractButton::clicked, this, &MapHandDrawnStudioSheet::exportHDPoster);
  column->addWidget(exportButton_);
  status_ = label(QString(), 11, QFont::Medium, false);
  status_->setWordWrap(true);
  column->addWidget(status_);
  column->addStretch(1);
  scroll->setWidget(panel);
  return scroll;
}

// Writes state_ into the side panel's widgets. It runs on every state change, so it builds the
// blueprint once and uses that for the whole pass.
void MapHandDrawnStudioSheet::refreshSidePanel() {
  const CityMapBlueprint blueprint = cityBlueprint();
  // Stored before the route colour is asked for, since that colour is taken from the poster.
  state_.poster.blueprint = blueprint;
  const QColor route = IllustratedMapPainter::routeColor(state_.poster);
  scope_->setSelection(state_.useAllTrips);
  aspectPicker_->setSelection(int(state_.poster.aspect));
  const ResolvedMapRegionStyle& style = blueprint.resolvedStyle;
  styleBadge_->setText(style.regionBadge);
  // The badge's background is the route colour at alpha 31 of 255, about 12 %.
  styleBadge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 7px;")
                                 .arg(css(route), css(QColor(route.red(), route.green(), route.blue(), 31))));
  styleName_->setText(style.displayName);
  styleBasis_->setText(style.basisDescription);
  const auto& palette = MapRegionThemes::paintPalette(blueprint.regionTheme);
  static_cast<DSSymbolView*>(stylePalette_)->setTone(DynamicColor::fixed(route));
  // Three dots of 9 points and two gaps of 6 make 39 by 9 points, drawn at twice that, 78 by 18
  // pixels, to stay sharp.
  QPixmap swatches(QSize(9 * 3 + 6 * 2, 9) * 2);
  swatches.setDevicePixelRatio(2);
  swatches.fill(Qt::transparent);
  {
    QPainter p(&swatches);
    p.setRenderHint(QPainter::Antialiasing);
    const MapPaintColor colors[] = {palette.land, palette.water, palette.park};
    for (int i = 0; i < 3; ++i) {
      p.setPen(i == 0 ? QPen(primary(0.15), 0.6) : Qt::NoPen);
      p.setBrush(StudioPosterArt::color(colors[i]));
      // The step of 15 is a dot plus a gap. The 0.3 inset is half the 0.6 outline, so an outlined
      // dot still fits its 9-point box: 8.4 + 0.6.
      p.drawEllipse(QRectF(i * 15 + 0.3, 0.3, 8.4, 8.4));
    }
  }
  static_cast<QLabel*>(styleSwatches_)->setPixmap(swatches);
  styleSwatches_->parentWidget()->setAccessibleName(QStringLiteral("自动地域水彩风格，") + style.displayName +
                                                    QStringLiteral("，") + style.basisDescription);

  // Landmark chips: the first eight, two a row.
  auto* grid = static_cast<QGridLayout*>(landmarkGrid_->layout());
  while (QLayoutItem* item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(0, 1);  // two equal columns; a long name is cut at its column's edge
  grid->setColumnStretch(1, 1);
  const auto& landmarks = state_.poster.landmarks;
  for (size_t i = 0; i < std::min<size_t>(8, landmarks.size()); ++i) {
    const DiscoveredRegionalLandmark landmark = landmarks[i];
    auto* chip = new LandmarkChip(landmark.name);
    // The slot holds its own copy of the landmark, so it does not depend on a position in a list
    // that may change.
    connect(chip, &QAbstractButton::clicked, this, [this, landmark] { selectLandmarkChip(landmark); });
    // Fills row by row: index 5 lands in row 2, column 1, counted from zero.
    grid->addWidget(chip, int(i / 2), int(i % 2));
  }
  // Without landmarks the card says why rather than leaving the layer silently empty.
  const bool lookupOn = !OnlineLandmarkSources::fromSettings().isEmpty();
  // Landmarks already on the poster keep the normal title even if the lookup has been switched off
  // since.
  if (!landmarks.empty()) {
    landmarkTitle_->setText(QStringLiteral("已绘制当地 3D 地标（点击可漫步前往）"));
  } else if (!lookupOn) {
    landmarkTitle_->setText(QStringLiteral("联网地标检索未开启，画卷只绘制你的拍摄站点。"
                                           "如需周边地标，可在「设置 › 联网服务」中开启「周边地标」。"));
  } else {
    landmarkTitle_->setText(QStringLiteral("这片区域没有找到可绘制的地标，或地标服务暂时无法连接。"));
  }
  // Hidden only while a map is loading and has no landmarks yet, so the message that none were
  // found does not appear before the search is over.
  landmarkCard_->setVisible(!landmarks.empty() || !state_.isLoadingMap);
  loadingText_->setText(lookupOn ? QStringLiteral("正在联网检索当地标志性 3D 地标并手绘粉彩街区…")
                                 : QStringLiteral("正在手绘粉彩街区…"));

  // Export waits for the map to finish loading, and a running export blocks a second one.
  exportButton_->setEnabled(!state_.isExporting && !state_.isLoadingMap);
  exportButton_->setText(state_.isExporting ? QStringLiteral("正在渲染 2x 高清画卷…")
                                            : QStringLiteral("导出 2x 高清手绘地图 PNG"));
  exportButton_->setAccessibleName(exportButton_->text());
  // The animation turns only during an export, so an idle button is not repainted continually.
  DSActivitySpinner::setTurning(exportSpin_, state_.isExporting);
  exportButton_->update();
  status_->setVisible(state_.statusBanner.has_value());
  status_->setText(state_.statusBanner.value_or(QString()));
  const QColor tone = state_.statusIsFailure ? DS::Color::danger.current() : DS::Color::success.current();
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(css(tone)));
}

// The one place where state_ reaches the screen; code that changes the state calls it afterwards.
// It returns while there is no map, that is, before the stage has been built.
void MapHandDrawnStudioSheet::stateChanged() {
  if (!map_) return;
  refreshSidePanel();
  const bool strolling = state_.isStrollingAll;
  strollButton_->setText(strolling ? QStringLiteral("停止漫步") : QStringLiteral("漫步重走这一天"));
  strollButton_->setIcon(symbol(strolling ? QStringLiteral("stop.fill") : QStringLiteral("figure.walk"), 12, Qt::white));
  const bool threeD = state_.poster.is3DMode;
  modeButton_->setText(threeD ? QStringLiteral("3D 俯视") : QStringLiteral("2D 画卷"));
  modeButton_->setIcon(symbol(threeD ? QStringLiteral("cube.fill") : QStringLiteral("map"), 11,
                              threeD ? QColor(Qt::white) : palette().color(QPalette::WindowText)));
  modeButton_->setStyleSheet(
      threeD ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 14px; padding: 0 10px; }")
                   .arg(css(DS::Color::accent.current()))
             : QStringLiteral("QPushButton { background: rgba(128,128,128,0.14); border: none; border-radius: 14px; padding: 0 10px; }"));
  zoomReadout_->setText(IllustratedMapLayout::zoomReadout(state_.poster.camera.zoom));
  loadingCard_->setVisible(state_.isLoadingMap);
  loadingSpinner_->setVisible(state_.isLoadingMap);
  // Notes the mode now shown. After setNightMode(), which has already started its own repainting,
  // the map's next report therefore finds no difference and does not start another.
  lastNight_ = state_.poster.isNightMode;
  // The map gets no new data passed to it here, so it has to be told that what it drew is out of
  // date.
  map_->invalidate();
  stage_->update();
}
