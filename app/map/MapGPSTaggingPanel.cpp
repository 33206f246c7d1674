/*
 * Builds the studio's side panel and keeps it in step with MapGPSAssistStore, which holds the data
 * and the selection. User actions go to the store, and its change signals come back to the refresh
 * methods, which read the store afresh and update the widgets. A change of clusters or of loading
 * rebuilds the cards, while a change of selection only re-marks them through refreshMarks(). One
 * set of action controls moves between the cards and must be parked on the panel before a card is
 * deleted. The panel itself remembers only view matters: the unfolded grid, the day last scrolled
 * to and the running fade.
 */
#include "MapGPSTaggingPanel.h"

#include "GPSAssetThumbCache.h"
#include "MapGPSActionControls.h"
#include "MapGPSAssistStore.h"
#include "MapGPSCapsuleButton.h"
#include "MapGPSCircleButton.h"
#include "MapGPSClusterCard.h"
#include "MapGPSDayPill.h"
#include "MapGPSQuickLookSheet.h"
#include "MapGPSStatusBanner.h"
#include "core/TabTourRuntime.h"
#include "design/Appearance.h"
#include "design/DSInk.h"
#include "design/ColdCacheStatusBanner.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSOdometerCounter.h"
#include "design/DSScaleFadeEffect.h"
#include "design/DSSegmentedControl.h"
#include "design/SymbolRegistry.h"
#include "gallery/HandoffScopeBanner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A label in a design font and colour that follows the appearance.
QLabel* label(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  DSInk::set(l, color);
  return l;
}

// A symbol as a label, repainted for the appearance.
QLabel* symbol(const QString& name, qreal side, const DynamicColor& color) {
  auto* l = new QLabel;
  l->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
  // The callback copies what it needs, because it outlives this call, and reads the pixel ratio
  // when it runs, so each rendering uses the label's ratio at that time.
  DSInk::follow(l, [l, name, side, color] { l->setPixmap(SymbolRegistry::pixmap(name, side, color.current(), l->devicePixelRatioF())); });
  return l;
}

QScrollArea* bareScroll(Qt::Orientation orientation) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // No scroll bars: the wheel and the trackpad scroll it.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The side panel's surface shows through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  // Lets the day strip's size hint follow its content; its exact height is fixed later by
  // refreshDays().
  if (orientation == Qt::Horizontal) scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  return scroll;
}

}  // namespace

// The order matters towards the end: the action controls and the large look are made before the
// first refresh, because refreshCards() parks the controls and the key handlers ask the look
// whether it is visible.
MapGPSTaggingPanel::MapGPSTaggingPanel(MapGPSAssistStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.gps.panel"));
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Header: title and counts, reload and close.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 14, 16, 10);
  header->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  titleRow->addWidget(symbol(QStringLiteral("location.viewfinder"), 13.5, DS::Color::accent));
  auto* title = label(QStringLiteral("智能补全定位"), DS::Font::system(15, QFont::DemiBold, DS::Font::Design::Rounded),
                      DS::System::label);
  title->setObjectName(QStringLiteral("map.gps.title"));
  titleRow->addWidget(title);
  titleRow->addStretch();
  titles->addLayout(titleRow);
  auto* counts = new QWidget;
  counts->setObjectName(QStringLiteral("map.gps.countsRow"));
  auto* countsRow = new QHBoxLayout(counts);
  countsRow->setContentsMargins(0, 0, 0, 0);
  countsRow->setSpacing(0);
  const QFont countFont = DS::Font::system(11);
  // The two numbers are widgets of their own between plain labels, so a new count can roll without
  // the words around it moving in the code.
  missing_ = new DSOdometerCounter(0);
  inferable_ = new DSOdometerCounter(0);
  for (DSOdometerCounter* c : {missing_, inferable_}) {
    c->setFont(countFont);
    c->setColor(DS::System::secondaryLabel);
    c->setMotion(DSAnimation::spring(0.35, 0.85));
  }
  QLabel* lead = label(QStringLiteral("待补 "), countFont, DS::System::secondaryLabel);
  lead->setObjectName(QStringLiteral("map.gps.counts"));
  countsRow->addWidget(lead);
  countsRow->addWidget(missing_);
  countsRow->addWidget(label(QStringLiteral(" 张 · AI 可推断 "), countFont, DS::System::secondaryLabel));
  countsRow->addWidget(inferable_);
  countsRow->addWidget(label(QStringLiteral(" 张"), countFont, DS::System::secondaryLabel));
  countsRow->addStretch();
  titles->addWidget(counts);
  header->addLayout(titles, 1);
  header->addSpacing(4);
  reload_ = new MapGPSCircleButton(QStringLiteral("arrow.clockwise"), {.symbolSide = 11});
  reload_->setObjectName(QStringLiteral("map.gps.reload"));
  reload_->setHelp(QStringLiteral("重新扫描"));
  close_ = new MapGPSCircleButton(QStringLiteral("xmark"), {.symbolSide = 10.5});
  close_->setObjectName(QStringLiteral("map.gps.close"));
  close_->setAccessibleName(QStringLiteral("关闭"));
  header->addWidget(reload_);
  header->addWidget(close_);
  layout->addLayout(header);

  // Source switch and day strip.
  source_ = new DSSegmentedControl(QVariantList{int(MapGPSSource::local), int(MapGPSSource::system)},
                                   [](const QVariant& v) { return MapGPSSources::title(MapGPSSource(v.toInt())); });
  source_->setObjectName(QStringLiteral("map.gps.source"));
  source_->setSymbols([](const QVariant& v) { return MapGPSSources::icon(MapGPSSource(v.toInt())); });
  source_->setEqualWidth(true);
  source_->setControlHeight(37);
  source_->setFocusPolicy(Qt::NoFocus);
  source_->setAccessibilityLabel(QStringLiteral("照片来源"));
  source_->setSelection(int(store_.source()));
  // Every click loads its source, the one on show too.
  connect(source_, &DSSegmentedControl::segmentClicked, this, [this](const QVariant& v) {
    const MapGPSSource chosen = MapGPSSource(v.toInt());
    store_.setSource(chosen);
    store_.load(chosen, store_.selectedDate(), false);
  });
  // Covers a source changed by something other than a click on the control, so the marked segment
  // is the store's.
  connect(&store_, &MapGPSAssistStore::sourceChanged, this, [this] { source_->setSelection(int(store_.source())); });
  auto* sourceRow = new QHBoxLayout;
  sourceRow->setContentsMargins(14, 0, 14, 10);
  sourceRow->addWidget(source_);
  layout->addLayout(sourceRow);

  dayScroll_ = bareScroll(Qt::Horizontal);
  dayScroll_->setObjectName(QStringLiteral("map.gps.days"));
  days_ = new QWidget;
  daysLayout_ = new QHBoxLayout(days_);
  daysLayout_->setContentsMargins(16, 2, 16, 2);
  daysLayout_->setSpacing(7);
  dayScroll_->setWidget(days_);
  auto* dayBox = new QVBoxLayout;
  dayBox->setContentsMargins(0, 0, 0, 8);
  dayBox->addWidget(dayScroll_);
  layout->addLayout(dayBox);

  // The content column: banners and the day's clusters.
  auto* scroll = bareScroll(Qt::Vertical);
  scroll->setObjectName(QStringLiteral("map.gps.content"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 8, 14, 18);
  column->setSpacing(12);

  cacheBanner_ = new ColdCacheStatusBanner;
  column->addWidget(cacheBanner_);
  connect(cacheBanner_, &ColdCacheStatusBanner::refreshRequested, this,
          [this] { store_.load(std::nullopt, store_.selectedDate(), true); });
  // Starts with an empty token and hidden; refreshHandoff() gives it the real token and decides
  // when it shows.
  handoffBanner_ = new HandoffScopeBanner(HandoffToken{}, QStringLiteral("查看全部无定位"));
  handoffBanner_->setObjectName(QStringLiteral("map.gps.handoff"));
  handoffBanner_->hide();
  column->addWidget(handoffBanner_);
  connect(handoffBanner_, &HandoffScopeBanner::exitRequested, this, [this] { store_.clearHandoffScope(true); });
  connect(&store_, &MapGPSAssistStore::handoffChanged, this, &MapGPSTaggingPanel::refreshHandoff);
  status_ = new MapGPSStatusBanner;
  column->addWidget(status_);

  // The day's section: its title and count, the one-click write, then its cards.
  auto* section = new QVBoxLayout;
  section->setSpacing(10);
  auto* dayRow = new QHBoxLayout;
  dayRow->setContentsMargins(2, 0, 2, 0);
  dayRow->setSpacing(8);
  dayTitle_ = label(QString(), DS::Font::system(12.5, QFont::DemiBold, DS::Font::Design::Rounded),
                    DS::System::label.withOpacity(0.86 / 0.85));
  dayTitle_->setObjectName(QStringLiteral("map.gps.dayTitle"));
  dayCount_ = label(QString(), DS::Font::system(10.5, QFont::Medium, DS::Font::Design::Monospaced), DS::System::secondaryLabel);
  dayCount_->setObjectName(QStringLiteral("map.gps.dayCount"));
  dayRow->addWidget(dayTitle_);
  dayRow->addWidget(dayCount_);
  dayRow->addStretch();
  MapGPSCapsuleButton::Look batchLook;
  batchLook.ink = DS::Color::success;
  batchLook.fill = DS::Color::success.withOpacity(0.13);
  batchLook.stroke = DS::Color::success.withOpacity(0.28);
  batchLook.font = DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Rounded);
  batchLook.height = 22;
  batchLook.horizontalPadding = 10;
  batch_ = new MapGPSCapsuleButton(QStringLiteral("bolt.fill"), QString(), batchLook);
  batch_->setObjectName(QStringLiteral("map.gps.batch"));
  batch_->setHelp(QStringLiteral("自动为当天所有高置信度推断时段批量写入定位"));
  connect(batch_, &QAbstractButton::clicked, this, [this] {
    // The store is asked again at the click, so a batch is not started on top of a running write
    // even if the button still looks enabled.
    if (!store_.isWriting()) store_.batchApplyHighConfidenceInDay();
  });
  connect(&store_, &MapGPSAssistStore::writingChanged, this, [this] { batch_->setEnabled(!store_.isWriting()); });
  dayRow->addWidget(batch_);
  section->addLayout(dayRow);

  // The spinner, the "all done" note and the card list share this place. refreshCards() shows the
  // spinner alone during a load, the note when the day has no cluster left, and otherwise the
  // cards.
  loading_ = new QWidget;
  loading_->setObjectName(QStringLiteral("map.gps.loading"));
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->setContentsMargins(0, 28, 0, 28);
  loadingRow->setSpacing(8);
  loadingRow->addStretch();
  loadingRow->addWidget(new DSActivitySpinner(14, DS::System::secondaryLabel));
  loadingRow->addWidget(label(QStringLiteral("正在按天聚合无定位照片…"), DS::Font::system(11.5), DS::System::secondaryLabel));
  loadingRow->addStretch();
  section->addWidget(loading_);
  done_ = new QWidget;
  done_->setObjectName(QStringLiteral("map.gps.done"));
  auto* doneColumn = new QVBoxLayout(done_);
  doneColumn->setContentsMargins(0, 32, 0, 32);
  doneColumn->setSpacing(8);
  doneColumn->addWidget(symbol(QStringLiteral("checkmark.seal.fill"), 26, DS::Color::success), 0, Qt::AlignHCenter);
  doneColumn->addWidget(label(QStringLiteral("当天已全部补全定位"), DS::Font::system(12.5, QFont::DemiBold), DS::System::secondaryLabel),
                        0, Qt::AlignHCenter);
  section->addWidget(done_);
  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(10);
  section->addWidget(list_);
  column->addLayout(section);
  column->addStretch();
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);

  // The chosen position, how the map sets it and the write: inside the opened card.
  controls_ = new MapGPSActionControls(store_, this);
  controls_->hide();

  quickLook_ = new MapGPSQuickLookSheet(store_.baseUrl(), this);
  // Stepping through photos in the large look moves the store's focus too, so the card's focus
  // mark follows the picture on show.
  connect(quickLook_, &MapGPSQuickLookSheet::photoChanged, this, [this](const QString& path) { store_.focusSinglePhoto(path); });

  connect(reload_, &QAbstractButton::clicked, this, [this] {
    // The hand-off scope is dropped before the reload begins, not after it.
    store_.clearHandoffScope(false);
    reloadAndRecount();
  });
  connect(close_, &QAbstractButton::clicked, this, &MapGPSTaggingPanel::closeRequested);
  connect(&store_, &MapGPSAssistStore::countsChanged, this, &MapGPSTaggingPanel::refreshCounts);
  connect(&store_, &MapGPSAssistStore::clustersChanged, this, [this] {
    refreshDays();
    refreshCards();
  });
  connect(&store_, &MapGPSAssistStore::selectedDateChanged, this, &MapGPSTaggingPanel::refreshDays);
  connect(&store_, &MapGPSAssistStore::isLoadingChanged, this, &MapGPSTaggingPanel::refreshCards);
  // Selection and focus changes must not rebuild the cards: a click inside a card causes them, and
  // the card has to stay in place while it handles that click.
  connect(&store_, &MapGPSAssistStore::selectedClusterIDChanged, this, &MapGPSTaggingPanel::refreshMarks);
  connect(&store_, &MapGPSAssistStore::selectedPhotosChanged, this, &MapGPSTaggingPanel::refreshMarks);
  connect(&store_, &MapGPSAssistStore::focusedPhotoPathChanged, this, &MapGPSTaggingPanel::refreshMarks);
  connect(&store_, &MapGPSAssistStore::statusMessageChanged, this, &MapGPSTaggingPanel::refreshBanners);
  connect(&store_, &MapGPSAssistStore::cacheStateChanged, this, &MapGPSTaggingPanel::refreshBanners);
  connect(&store_, &MapGPSAssistStore::isLoadingChanged, this, &MapGPSTaggingPanel::refreshBanners);
  // The scroll area receives its wheel events on the viewport, so the filter has to sit there.
  dayScroll_->viewport()->installEventFilter(this);
  // Space is the panel's while it is shown in the active window, wherever the focus is in it:
  // the map's own preview never opens behind it. The large look, a window of its own, steps with
  // the arrows and closes with Space.
  panelKeys_ = KeyRouter::add({.scope = this, .kind = KeyRouter::Kind::layer, .handler = [this](QKeyEvent& event) {
                                 return handleKey(event, false);
                               }});
  // Both registrations share handleKey(); the flag tells it that the key came from the large look,
  // where Space may close but never open.
  lookKeys_ = KeyRouter::add({.scope = quickLook_, .handler = [this](QKeyEvent& event) { return handleKey(event, true); }});
  // The signals report only later changes, so what the store already holds is read once here.
  refreshCounts();
  refreshDays();
  refreshCards();
  refreshBanners();
  refreshHandoff();
}

MapGPSTaggingPanel::~MapGPSTaggingPanel() {
  // The handlers capture this panel, so they are taken out of the router before it is gone.
  KeyRouter::remove(panelKeys_);
  KeyRouter::remove(lookKeys_);
}

// Without motion, or when the panel is already on show and not leaving, it jumps to its full look;
// a second call in the middle of an entrance therefore ends that entrance at once. Otherwise it
// fades in, and a call during a departure turns the departure round.
void MapGPSTaggingPanel::appear(const DSAnimation& motion) {
  const bool wasLeaving = leaving_;
  leaving_ = false;
  // Stopping a fade midway does not emit finished, so a departure that is turned round never hides
  // the panel and never calls its `done`.
  if (fade_) fade_->stop();
  if (Appearance::shared().reduceMotion() || (isVisible() && !wasLeaving)) {
    setGraphicsEffect(nullptr);
    show();
    return;
  }
  auto* effect = qobject_cast<DSScaleFadeEffect*>(graphicsEffect());
  // Picks up the opacity a stopped fade has left: a departure caught at 0.4 rises from 0.4 instead
  // of blinking to 0.
  const qreal from = effect ? effect->opacity() : 0.0;
  if (!effect) {
    effect = new DSScaleFadeEffect(this);
    // Set before show(), so the panel is not seen at full strength ahead of the first animation
    // step.
    effect->setOpacity(0);
    setGraphicsEffect(effect);
  }
  show();
  fadeTo(from, 1, motion, {});
}

void MapGPSTaggingPanel::disappear(const DSAnimation& motion, std::function<void()> done) {
  if (fade_) fade_->stop();
  // A panel that is already hidden still calls `done` at once, so a caller waiting for the
  // departure is not left hanging.
  if (Appearance::shared().reduceMotion() || !isVisible()) {
    leaving_ = false;
    setGraphicsEffect(nullptr);
    hide();
    if (done) done();
    return;
  }
  // The panel stays visible during the fade, and this flag is how appear() tells a leaving panel
  // from one at rest.
  leaving_ = true;
  auto* effect = qobject_cast<DSScaleFadeEffect*>(graphicsEffect());
  const qreal from = effect ? effect->opacity() : 1.0;
  if (!effect) {
    effect = new DSScaleFadeEffect(this);
    effect->setOpacity(from);
    setGraphicsEffect(effect);
  }
  fadeTo(from, 0, motion, [this, done = std::move(done)] {
    // The flag is cleared and the panel hidden before `done` runs, so the callback finds the
    // departure complete and may call appear() again.
    leaving_ = false;
    hide();
    if (done) done();
  });
}

// Expects the effect to be installed already. It records the new animation as the current one;
// stopping the previous one is left to appear() and disappear().
void MapGPSTaggingPanel::fadeTo(qreal from, qreal to, const DSAnimation& motion, std::function<void()> settled) {
  auto* animation = new QVariantAnimation(this);
  fade_ = animation;
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(motion.easing());
  animation->setDuration(motion.durationMs());
  // Guarded because setGraphicsEffect() deletes the effect it replaces, which can happen while
  // this animation still exists.
  QPointer<DSScaleFadeEffect> effect(qobject_cast<DSScaleFadeEffect*>(graphicsEffect()));
  connect(animation, &QVariantAnimation::valueChanged, this, [effect](const QVariant& v) {
    // An easing curve may run past its end values, while an opacity has to stay within 0 and 1.
    if (effect) effect->setOpacity(std::clamp(v.toDouble(), 0.0, 1.0));
  });
  // At rest the panel draws itself again, without the effect's extra pass. A fade stopped by
  // the next one leaves the effect to it.
  connect(animation, &QVariantAnimation::finished, this, [this, animation, effect, settled = std::move(settled)] {
    // Only the current fade may clean up; an older one would take away the effect its successor is
    // using.
    if (fade_ != animation) return;
    if (effect && graphicsEffect() == effect) setGraphicsEffect(nullptr);
    if (settled) settled();
  });
  // The animation deletes itself when it ends or is stopped, so nothing else here frees it.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QString MapGPSTaggingPanel::countsText() const {
  // Put together from the two counters and not from the store, with the same wording as the row of
  // labels in the header.
  return QStringLiteral("待补 %1 张 · AI 可推断 %2 张").arg(missing_->text(), inferable_->text());
}

void MapGPSTaggingPanel::refreshCounts() {
  missing_->setValue(store_.totalMissing());
  inferable_->setValue(store_.inferable());
}

namespace {
// Empties a layout whose widgets may be in the middle of their own click: they leave it at once
// and go when their event has ended.
void release(QLayout* layout) {
  // takeAt() hands over the item, which is deleted below in any case; a stretch has no widget and
  // needs only that.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden first, because a widget without a parent is a window of its own and must not show
      // up as one until it is deleted.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}
}  // namespace

// Either updates the existing pills or rebuilds the strip. Keeping the pills when the days are
// equal preserves their animation and the scroll position.
void MapGPSTaggingPanel::refreshDays() {
  // The same days: only the choice moves, and the pills spring their look across.
  std::vector<MapGPSDayPill*> shown;
  for (int i = 0; i < daysLayout_->count(); ++i) {
    // The stretch at the end of the layout has no widget, so the cast leaves it out of the
    // comparison.
    if (auto* pill = qobject_cast<MapGPSDayPill*>(daysLayout_->itemAt(i)->widget())) shown.push_back(pill);
  }
  const std::vector<MissingGPSDaySummary>& days = store_.days();
  // With no pills there is nothing to keep. The empty case has to go through the rebuild, which
  // also hides the strip when there are no days.
  if (!shown.empty() && std::equal(shown.begin(), shown.end(), days.begin(), days.end(),
                                   [](const MapGPSDayPill* pill, const MissingGPSDaySummary& day) { return pill->day() == day; })) {
    for (MapGPSDayPill* pill : shown) pill->setChecked(pill->day().date == store_.selectedDate());
    // Only a new choice moves the strip: the user may have scrolled it to look further.
    if (revealedDate_ != store_.selectedDate()) revealChosenDay();
    return;
  }
  release(daysLayout_);
  for (const MissingGPSDaySummary& day : store_.days()) {
    auto* pill = new MapGPSDayPill(day);
    pill->setChecked(day.date == store_.selectedDate());
    // Copied for the handler, which lives longer than the loop's reference into the store's list.
    const QString date = day.date;
    // The chosen day again selects its first cluster afresh.
    connect(pill, &QAbstractButton::clicked, this, [this, pill, date] {
      // A click on the checked pill would switch it off, so it is switched on again. This comes
      // before selectDay(), whose signals may replace the pills.
      pill->setChecked(true);
      store_.selectDay(date);
    });
    daysLayout_->addWidget(pill);
  }
  daysLayout_->addStretch();
  // No days, no strip (the source switch stays).
  dayScroll_->setVisible(!store_.days().empty());
  // The strip is as high as its tallest pill plus the margins of 2 above and below, so a tallest
  // pill of 40 gives 44.
  int pill = 0;
  for (int i = 0; i < daysLayout_->count(); ++i) {
    if (QWidget* w = daysLayout_->itemAt(i)->widget()) pill = std::max(pill, w->sizeHint().height());
  }
  const QMargins margins = daysLayout_->contentsMargins();
  dayScroll_->setFixedHeight(pill + margins.top() + margins.bottom());
  revealChosenDay();
}

void MapGPSTaggingPanel::revealChosenDay() {
  // The chosen day's pill is scrolled into the strip once laid out (a day chosen for the user,
  // the nearest one, may lie past its end).
  revealedDate_ = store_.selectedDate();
  // The delay of 0 waits for the event loop. The pill is looked up when the timer fires, since the
  // ones present now may have been replaced by then, and the panel as context cancels the call if
  // it is destroyed first.
  QTimer::singleShot(0, this, [this] {
    for (int i = 0; i < daysLayout_->count(); ++i) {
      auto* pill = qobject_cast<MapGPSDayPill*>(daysLayout_->itemAt(i)->widget());
      // Keeps 12 of room beside the pill, so its neighbour peeks in and shows that the strip goes
      // on.
      if (pill && pill->isChecked()) dayScroll_->ensureWidgetVisible(pill, 12, 0);
    }
  });
}

// Throws all cards away and builds them again from the store. The controls are parked first
// because they would otherwise be deleted along with the card that holds them.
void MapGPSTaggingPanel::refreshCards() {
  parkControls();
  release(listLayout_);
  // The map's pointers go as soon as their cards are released, so that no refresh reaches a card
  // waiting for deletion.
  cards_.clear();
  const QString date = store_.selectedDate();
  const size_t confident = store_.highConfidenceClustersInDay().size();
  batch_->setVisible(confident > 0);
  batch_->setText(QStringLiteral("一键补当天 (%1组)").arg(confident));
  batch_->setEnabled(!store_.isWriting());
  batch_->updateGeometry();
  dayTitle_->setText(date.isEmpty() ? QStringLiteral("当天待补时段") : date + QStringLiteral(" 待补时段"));
  dayCount_->setText(QStringLiteral("%1 组").arg(store_.visibleClusters().size()));
  // While a load runs, the spinner stands for the cards, also when old ones are listed.
  loading_->setVisible(store_.isLoading());
  done_->setVisible(!store_.isLoading() && store_.visibleClusters().empty());
  list_->setVisible(!store_.isLoading());
  // No cards exist during a load. Its end comes back here through isLoadingChanged and builds
  // them.
  if (store_.isLoading()) return;
  for (const MissingGPSCluster& cluster : store_.visibleClusters()) {
    auto* card = new MapGPSClusterCard(cluster);
    cards_.insert(cluster.id, card);
    connect(card, &MapGPSClusterCard::toggled, this, [this](const QString& id) {
      // Reset before the store is told, because the store's signal leads to refreshMarks(), which
      // reads this flag when it opens the next card. Each newly chosen cluster thus starts folded.
      expandPhotoGrid_ = false;
      if (store_.selectedClusterID() == id) {
        store_.clearActiveSelection();
      } else {
        store_.selectCluster(id);
      }
    });
    connect(card, &MapGPSClusterCard::photoClicked, this, [this](const QString& path) { store_.focusSinglePhoto(path); });
    connect(card, &MapGPSClusterCard::photoMarkClicked, this, [this](const QString& path) { store_.togglePhotoSelection(path); });
    connect(card, &MapGPSClusterCard::photoDoubleClicked, this, [this](const QString& path) {
      // The focus has to be set first: openQuickLook() shows whichever photo the store has in
      // focus.
      store_.focusSinglePhoto(path);
      openQuickLook();
    });
    connect(card, &MapGPSClusterCard::selectAllClicked, this, [this] { store_.selectAllPhotosInCluster(); });
    connect(card, &MapGPSClusterCard::filmImportClicked, this, [this] { controls_->importFilm(); });
    connect(card, &MapGPSClusterCard::expandToggled, this, [this, card] {
      // Remembered in the panel because a rebuild replaces the card; refreshMarks() unfolds its
      // successor from this flag. Unfolding also brings new photos into view, which need their
      // thumbnails.
      expandPhotoGrid_ = card->isExpanded();
      loadThumbnails(card);
    });
    listLayout_->addWidget(card);
  }
  // The new cards know nothing of the selection yet, so this opens the chosen one and gives it the
  // controls.
  refreshMarks();
}

void MapGPSTaggingPanel::refreshMarks() {
  // Null when nothing is selected or the chosen cluster is not among the cards; then no card is
  // opened and the controls stay parked.
  MapGPSClusterCard* opened = cards_.value(store_.selectedClusterID());
  // When the selection moves from card A to card B, B does not hold the controls yet, so they are
  // first taken out of A and handed to B in the loop. A card that keeps its selection keeps them
  // undisturbed.
  if (!opened || opened->controls() != controls_) parkControls();
  for (MapGPSClusterCard* card : std::as_const(cards_)) {
    const bool open = card == opened;
    // Only a card that is just opening takes over the remembered folding; one already open keeps
    // its own through later mark changes.
    if (open && !card->isOpen()) card->setExpanded(expandPhotoGrid_);
    card->setOpen(open);
    if (open) card->setControls(controls_);
    // A closed card gets an empty selection and a count of 0, so marks from when it was open do
    // not linger. The focused path goes to each card.
    card->setMarks(open ? store_.selectedPhotoPaths() : QSet<QString>{}, store_.focusedPhotoPath(),
                   open ? store_.activeWriteCount() : 0, open && store_.isWholeClusterSelected());
    loadThumbnails(card);
  }
}

void MapGPSTaggingPanel::loadThumbnails(MapGPSClusterCard* card) {
  // A picture may arrive after the card has been replaced; the guarded pointer then drops it.
  QPointer<MapGPSClusterCard> target(card);
  for (const QString& path : card->visiblePaths()) {
    if (path.isEmpty()) continue;
    GPSAssetThumbCache::load(path, [target, path](const QImage& image) {
      if (target) target->setThumbnail(path, image);
    });
  }
}

void MapGPSTaggingPanel::refreshBanners() {
  ColdCacheStatusBanner::Inputs inputs;
  // The offline copy's notice while it is being checked or older than the live index.
  inputs.cachedRevision = store_.cachedRevision();
  inputs.liveRevision = store_.liveRevision();
  inputs.isValidating = store_.isValidatingCache();
  inputs.checkFailed = store_.liveCheckFailed();
  cacheBanner_->setInputs(inputs);
  // An empty message is passed on too: it is what makes the banner leave.
  status_->setMessage(store_.statusMessage());
}

void MapGPSTaggingPanel::refreshHandoff() {
  const std::optional<HandoffToken>& token = store_.activeHandoffToken();
  // Shown while a hand-off is still being resolved, even without a token; in that case the banner
  // keeps the token it had.
  handoffBanner_->setVisible(token.has_value() || store_.isResolvingHandoff());
  if (token) handoffBanner_->setToken(*token);
  handoffBanner_->setResolved(store_.isResolvingHandoff(), store_.handoffAcceptedCount(), store_.handoffExcludedSummary());
}

void MapGPSTaggingPanel::parkControls() {
  // Already parked, so repeated calls do nothing and callers need not check first.
  if (controls_->parentWidget() == this) return;
  // The card lets go of the controls before they change parent, so it does not go on holding a
  // widget it no longer contains.
  if (auto* card = qobject_cast<MapGPSClusterCard*>(controls_->parentWidget())) card->setControls(nullptr);
  controls_->hide();
  controls_->setParent(this);
}

QCoro::Task<> MapGPSTaggingPanel::reloadAndRecount() {
  QPointer<MapGPSTaggingPanel> self(this);
  MapGPSAssistStore* store = &store_;
  // The coroutine can outlast the panel. From the first wait on it uses only these local pointers,
  // and it goes on to the recount only if the store still exists.
  QPointer<MapGPSAssistStore> alive(store);
  co_await store->load(std::nullopt, store->selectedDate(), true);
  if (!alive) co_return;
  co_await store->silentPrefetchMissingSummary();
}

// Returns false and opens nothing when no photo has the focus.
bool MapGPSTaggingPanel::openQuickLook() {
  const MissingGPSPhotoItem* photo = store_.focusedPhoto();
  if (!photo) return false;
  const MissingGPSCluster* cluster = store_.selectedCluster();
  // Without a selected cluster the look gets a list of just this photo, so there is nothing to
  // step to on either side.
  quickLook_->show(cluster ? cluster->photos : std::vector<MissingGPSPhotoItem>{*photo}, photo->id());
  return true;
}

bool MapGPSTaggingPanel::eventFilter(QObject* watched, QEvent* event) {
  // The day strip has no scroll bar: a wheel turned over it runs it sideways.
  if (event->type() == QEvent::Wheel && watched == dayScroll_->viewport()) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A trackpad's pixel steps are used as they are. A mouse wheel reports angles, commonly 120 a
    // notch, which halved moves the strip by 60.
    const QPoint step = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
    QScrollBar* bar = dayScroll_->horizontalScrollBar();
    // A sideways movement takes precedence over a vertical one. The step is subtracted, so turning
    // the wheel down by one notch, which gives -60, moves the strip 60 towards its later pills.
    bar->setValue(bar->value() - (step.x() != 0 ? step.x() : step.y()));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

KeyRouter::Outcome MapGPSTaggingPanel::handleKey(const QKeyEvent& key, bool inLook) {
  using Outcome = KeyRouter::Outcome;
  // While the tab tour runs, its keys are left alone, Space and arrows included.
  if (TabTourRuntime::isActive) return Outcome::pass;
  if (key.key() == Qt::Key_Space) {
    if (key.modifiers() != Qt::NoModifier) return Outcome::pass;
    // A held Space is taken but does nothing more; otherwise its repeats would open and close the
    // look in turn.
    if (key.isAutoRepeat()) return Outcome::taken;
    if (quickLook_->isVisible()) {
      quickLook_->hide();
    } else if (!inLook) {
      // The result is ignored on purpose of the key rule: Space counts as taken even when no photo
      // has the focus and nothing opens.
      openQuickLook();
    }
    return Outcome::taken;
  }
  // The arrows matter only while the look is open, whichever of the two windows received the key;
  // with it closed they pass.
  if (quickLook_->isVisible() && (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right)) {
    // At either end the arrow goes on to whoever else wants it.
    return quickLook_->step(key.key() == Qt::Key_Left ? -1 : 1) ? Outcome::taken : Outcome::pass;
  }
  return Outcome::pass;
}
