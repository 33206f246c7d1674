/*
 * Lays out the pro culling screen and keeps it in step with the session, the store and the media
 * resolver. Their signals start a zero-length timer, so a burst of changes ends in one refresh(),
 * which updates the children and starts media resolving or exposure analysis only when the
 * matching identity string has changed. Keys travel the other way: syncKeyMonitor binds them to
 * session operations on a copy of the active group, and the session's signals lead back to a
 * refresh. Analysis finishes later and is matched by generation before it is shown.
 */
#include "BurstProCullingView.h"

#include "BurstProLabels.h"

#include "BurstExposureAssistBar.h"
#include "BurstMediaResolutionCoordinator.h"
#include "BurstPreviewExposureAnalyzer.h"
#include "BurstProCompareStage.h"
#include "BurstProCullingSession.h"
#include "BurstProCullingStateMachine.h"
#include "BurstProFilmstrip.h"
#include "BurstProFullResCache.h"
#include "BurstProSurveyStage.h"
#include "BurstProToolbar.h"
#include "BurstShortcutConditions.h"
#include "NativeBurstsProStore.h"
#include "NativeBurstsStore.h"
#include "PortraitVisionAssistBar.h"

#include "core/WorkerPool.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace {

QWidget* divider(QWidget* parent) { return BurstProLabels::divider(parent); }

// Made on first use and shared by every view, apart from the global pool, so low-priority analysis
// does not take that pool's threads.
QThreadPool& analysisPool() {
  static QThreadPool& pool = WorkerPool::make(1, QThread::LowPriority);
  return pool;
}

// An unset path and an empty one look the same in the identity strings built from this.
QString orEmpty(const std::optional<QString>& s) { return s.value_or(QString()); }

}  // namespace

// Without a resolver the shared one is used. The stores, session and resolver are held by
// reference, so they must outlive the view.
BurstProCullingView::BurstProCullingView(NativeBurstsStore& store, NativeBurstsProStore& proStore,
                                         BurstProCullingSession& session, BurstMediaResolutionCoordinator* resolver,
                                         PortraitVisionCache* portrait, QWidget* parent)
    : QWidget(parent),
      store_(store),
      proStore_(proStore),
      session_(session),
      resolver_(resolver ? *resolver : BurstMediaResolutionCoordinator::shared()),
      keyMonitor_(this) {
  setObjectName(QStringLiteral("bursts.pro"));
  // A single shot at interval 0 fires once control is back in the event loop, after the changes of
  // the current turn have been made.
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(0);
  connect(&refreshTimer_, &QTimer::timeout, this, &BurstProCullingView::refresh);

  content_ = new QStackedWidget(this);
  auto* main = new QWidget(content_);
  auto* col = new QVBoxLayout(main);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  toolbar_ = new BurstProToolbar(*this, main);
  col->addWidget(toolbar_);
  col->addWidget(divider(main));
  stage_ = new QStackedWidget(main);
  compare_ = new BurstProCompareStage(*this, nullptr, nullptr, stage_);
  survey_ = new BurstProSurveyStage(*this, nullptr, stage_);
  stage_->addWidget(compare_);
  stage_->addWidget(survey_);
  col->addWidget(stage_, 1);
  exposureBar_ = new BurstExposureAssistBar(main);
  col->addWidget(exposureBar_);
  portraitBar_ = new PortraitVisionAssistBar(session, portrait, main);
  col->addWidget(portraitBar_);
  col->addWidget(divider(main));
  filmstrip_ = new BurstProFilmstrip(*this, nullptr, main);
  col->addWidget(filmstrip_);
  content_->addWidget(main);

  emptyState_ = new QWidget(content_);
  auto* empty = new QVBoxLayout(emptyState_);
  empty->setSpacing(12);
  empty->addStretch();
  auto* icon = new QLabel(emptyState_);
  icon->setAlignment(Qt::AlignCenter);
  BurstProLabels::follow(icon, [this, icon] {
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("rectangle.split.2x1"), 32,
                                           DS::System::secondaryLabel.current(), devicePixelRatioF()));
  });
  empty->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("暂无可进入专业选片的连拍组"), emptyState_);
  title->setFont(DS::Font::sectionTitle());
  title->setAlignment(Qt::AlignCenter);
  empty->addWidget(title);
  auto* back = DSPillButton::primary(QStringLiteral("返回基础浏览"), emptyState_, 28);
  // The callback is looked up at click time, so it may be set after construction or left empty.
  connect(back, &QPushButton::clicked, this, [this] {
    if (onExitToBrowse) onExitToBrowse();
  });
  empty->addWidget(back, 0, Qt::AlignCenter);
  empty->addStretch();
  content_->addWidget(emptyState_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content_);
  // Runs after the whole tree is built, because findChildren sees only widgets that exist by now.
  // Without focus on buttons and panes, a click does not move keyboard focus into them.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);

  // One loop can connect these because they share the same signature.
  // lastBrowseAnchorGroupIDChanged is left out, as this class does not read that value.
  for (auto signal : {&BurstProCullingSession::modeChanged, &BurstProCullingSession::layoutModeChanged,
                      &BurstProCullingSession::activeGroupIDChanged, &BurstProCullingSession::focusedPathChanged,
                      &BurstProCullingSession::referencePathChanged, &BurstProCullingSession::candidatePathChanged,
                      &BurstProCullingSession::surveyPathsChanged, &BurstProCullingSession::autoAdvanceAfterMarkChanged,
                      &BurstProCullingSession::preferPairedRAWChanged,
                      &BurstProCullingSession::showPreviewExposureAssistChanged,
                      &BurstProCullingSession::showPortraitVisionAssistChanged, &BurstProCullingSession::viewportChanged,
                      &BurstProCullingSession::canUndoChanged}) {
    connect(&session, signal, this, &BurstProCullingView::scheduleRefresh);
  }
  // The mode's own reactions run at once: a key must not act after leaving.
  connect(&session, &BurstProCullingSession::modeChanged, this, [this] {
    if (session_.mode() == BurstWorkspaceMode::pro) {
      syncKeyMonitor();
    } else {
      keyMonitor_.stop();
    }
  });
  connect(&store, &NativeBurstsStore::groupsChanged, this, &BurstProCullingView::scheduleRefresh);
  connect(&store, &NativeBurstsStore::keptPathsChanged, this, &BurstProCullingView::scheduleRefresh);
  connect(&store, &NativeBurstsStore::stateChanged, this, &BurstProCullingView::scheduleRefresh);
  connect(&resolver_, &BurstMediaResolutionCoordinator::recordsChanged, this, &BurstProCullingView::scheduleRefresh);
  connect(&BurstShortcutConditions::shared(), &BurstShortcutConditions::changed, this, &BurstProCullingView::syncKeyMonitor);
  refresh();
}

BurstProCullingView::~BurstProCullingView() { keyMonitor_.stop(); }

// Derived values.

const BurstSequenceGroup* BurstProCullingView::activeGroup() const {
  // Returns a pointer into the store's own list, falling back to the first group when the
  // session's is unset or gone. Use it at once; anything that runs later needs a copy of the
  // group, as the list may change.
  const auto& groups = store_.groups();
  if (groups.empty()) return nullptr;
  if (const auto& id = session_.activeGroupID()) {
    for (const auto& g : groups) {
      if (g.id == *id) return &g;
    }
  }
  return &groups.front();
}

// Also gives 0 when there are no groups, so callers must check for an empty list before using it
// as an index.
int BurstProCullingView::activeGroupIndex() const {
  const BurstSequenceGroup* group = activeGroup();
  if (!group) return 0;
  const auto& groups = store_.groups();
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].id == group->id) return int(i);
  }
  return 0;
}

const BurstFrameItem* BurstProCullingView::activeFocusedFrame() const {
  const BurstSequenceGroup* group = activeGroup();
  if (!group || group->frames.empty()) return nullptr;
  // Only the first path that is set gets looked up: focus, else candidate, else reference. If that
  // one is not in the group, the answer is the first frame, not the next path in line.
  const auto& wanted = session_.focusedPath()     ? session_.focusedPath()
                       : session_.candidatePath() ? session_.candidatePath()
                                                  : session_.referencePath();
  if (wanted) {
    for (const auto& f : group->frames) {
      if (f.filePath == *wanted) return &f;
    }
  }
  return &group->frames.front();
}

// Before the host window is known the primary screen stands in, and without any screen the scale
// is 2.
double BurstProCullingView::activeBackingScale() const {
  if (hostWindow_) return hostWindow_->devicePixelRatioF();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
  return 2;
}

// The candidate's decoded size wins over the reference's. Sizes with a zero side are passed over
// and 2400 by 1600 is the last resort, so the zoom operations get a nonzero size even before
// anything is decoded.
QSizeF BurstProCullingView::referencePixelSize() const {
  for (const auto* decoded : {&candDecoded_, &refDecoded_}) {
    if (*decoded && (*decoded)->pixelWidth > 0 && (*decoded)->pixelHeight > 0) return (*decoded)->pixelSize();
  }
  return {2400, 1600};
}

// Folds two revision counters into one number that changes when either of them alone moves. With
// revisions 5 and 2 it is 5 xor 62, which is 59. Resolver records are looked up under this number.
qint64 BurstProCullingView::mediaRevision() const {
  // Unsigned, so the product wraps instead of overflowing.
  return qint64(store_.groupsRevision() ^ (quint64(store_.liveDBRevision()) * 31u));
}

int BurstProCullingView::keptCount() const {
  const BurstSequenceGroup* group = activeGroup();
  return group ? int(proStore_.keptPaths(*group).size()) : 0;
}

// Empty until the resolver has a record of the frame for the present revision.
std::optional<BurstPairedFiles> BurstProCullingView::focusedPair() const {
  const BurstFrameItem* frame = activeFocusedFrame();
  if (!frame) return std::nullopt;
  const auto record = resolver_.record(frame->filePath, mediaRevision());
  if (!record) return std::nullopt;
  return record->pair;
}

QStringList BurstProCullingView::keptPathList() const {
  const BurstSequenceGroup* group = activeGroup();
  if (!group) return {};
  const QSet<QString> kept = proStore_.keptPaths(*group);
  // In the group's order, so the receiving workspace sees the frames as shot.
  QStringList out;
  for (const auto& f : group->frames) {
    if (kept.contains(f.filePath)) out << f.filePath;
  }
  return out;
}

bool BurstProCullingView::isShowingEmptyState() const { return content_->currentWidget() == emptyState_; }

// Stops at either end instead of wrapping: with three groups and the last one active, +1 is
// clamped back to index 2. Returning then matters, because selecting the same group again would
// reset the viewport.
void BurstProCullingView::switchGroup(int step) {
  const auto& groups = store_.groups();
  if (groups.empty()) return;
  const int current = activeGroupIndex();
  const int target = std::clamp(current + step, 0, int(groups.size()) - 1);
  if (target == current) return;
  session_.selectGroup(groups[size_t(target)], std::nullopt);
}

void BurstProCullingView::setHasModalPresented(bool presented) {
  if (presented == hasModalPresented_) return;
  hasModalPresented_ = presented;
  syncKeyMonitor();
}

void BurstProCullingView::setRefDecoded(std::optional<BurstProDecodedImage> decoded) {
  // When the two optionals compare equal they are both set or both empty, so refDecoded_ can be
  // dereferenced here. The cacheKey comparison lets through a new image even if the rest compares
  // equal.
  if (decoded == refDecoded_ && (!decoded || decoded->image.cacheKey() == refDecoded_->image.cacheKey())) return;
  refDecoded_ = std::move(decoded);
  scheduleRefresh();
}

void BurstProCullingView::setCandDecoded(std::optional<BurstProDecodedImage> decoded) {
  if (decoded == candDecoded_ && (!decoded || decoded->image.cacheKey() == candDecoded_->image.cacheKey())) return;
  candDecoded_ = std::move(decoded);
  scheduleRefresh();
}

void BurstProCullingView::setComparePaneSize(QSizeF size) {
  if (size == comparePaneSize_) return;
  comparePaneSize_ = size;
  scheduleRefresh();
}

// Keys.

void BurstProCullingView::syncKeyMonitor() {
  // Either stops the monitor or rebinds every key callback and installs it. It has to run again
  // whenever the tab, visibility, mode, modal state or active group changes, since the callbacks
  // hold values from the time of binding.
  const BurstShortcutConditions& conditions = BurstShortcutConditions::shared();
  const bool front = conditions.activeTabIsBursts() && isVisible();
  const BurstSequenceGroup* group = activeGroup();
  if (!BurstProCullingStateMachine::shouldHandleShortcut(front, session_.mode(), conditions.anyTourActive(),
                                                         hasModalPresented_) ||
      !group) {
    keyMonitor_.stop();
    return;
  }
  keyMonitor_.scope = this;
  const QPointer<BurstProCullingView> self(this);
  const bool modal = hasModalPresented_;
  // Asked again at key time, so tab, visibility, mode and tour are current. The modal flag is a
  // copy, which is why setHasModalPresented calls syncKeyMonitor.
  keyMonitor_.isActiveCheck = [self, modal] {
    if (!self) return false;
    const BurstShortcutConditions& c = BurstShortcutConditions::shared();
    return BurstProCullingStateMachine::shouldHandleShortcut(c.activeTabIsBursts() && self->isVisible(),
                                                             self->session_.mode(), c.anyTourActive(), modal);
  };
  // A copy, because activeGroup points into the store and the callbacks outlast this call.
  const BurstSequenceGroup g = *group;
  // Captured as a plain pointer, so the session must stay alive for as long as the monitor can
  // call back.
  BurstProCullingSession* session = &session_;
  keyMonitor_.onPrev = [session, g] { session->stepCandidate(-1, g); };
  keyMonitor_.onNext = [session, g] { session->stepCandidate(+1, g); };
  // Marks the focused frame, else the candidate, else the reference.
  keyMonitor_.onToggleKeep = [session, g] {
    const auto path = session->focusedPath()     ? session->focusedPath()
                      : session->candidatePath() ? session->candidatePath()
                                                 : session->referencePath();
    if (path) session->toggleKeep(*path, g);
  };
  // In survey the key takes the frame out of the pool and unkeeps it; in compare it only unkeeps
  // it. The reference is no fallback here, unlike for the keep key.
  keyMonitor_.onRejectOrExclude = [session, g] {
    const auto path = session->focusedPath() ? session->focusedPath() : session->candidatePath();
    if (!path) return;
    if (session->layoutMode() == BurstProLayoutMode::survey) {
      session->excludeSurveyCandidate(*path, g);
    } else {
      session->setKeep(false, *path, g);
    }
  };
  keyMonitor_.onPromoteRef = [session, g] {
    if (session->layoutMode() == BurstProLayoutMode::compare) session->promoteCandidateToReference(g);
  };
  // Goes through the view rather than copied values, so image size, pane size and scale are those
  // at the moment of the key press.
  keyMonitor_.onToggleZoom = [self] {
    if (!self || self->session_.layoutMode() != BurstProLayoutMode::compare) return;
    self->session_.toggleFitAndOneToOne(self->referencePixelSize(), self->comparePaneSize_, self->activeBackingScale());
  };
  keyMonitor_.onUndo = [session, g] { session->undo(g); };
  keyMonitor_.onExit = [self] {
    // Left after the key has gone its way, so no other screen takes the same Escape.
    if (self && self->onExitToBrowse) {
      QMetaObject::invokeMethod(self.data(), [self] {
        if (self && self->onExitToBrowse) self->onExitToBrowse();
      }, Qt::QueuedConnection);
    }
  };
  keyMonitor_.installIfNeeded();
}

// Lifecycle.

bool BurstProCullingView::event(QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    // Reported a turn later, once the view is in its window.
    QMetaObject::invokeMethod(this, &BurstProCullingView::reportWindow, Qt::QueuedConnection);
  }
  return QWidget::event(event);
}

void BurstProCullingView::reportWindow() {
  QWidget* w = window();
  // Show and parent-change events may both report the same window; only a different one needs new
  // key binding and a redraw at its pixel ratio.
  if (w == hostWindow_) return;
  hostWindow_ = w;
  syncKeyMonitor();
  scheduleRefresh();
}

void BurstProCullingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  shown_ = true;
  // The group shown (the store's first when the session's has left it) becomes the session's
  // only here: while on screen the view follows the store without choosing for the user.
  if (const BurstSequenceGroup* group = activeGroup(); group && session_.activeGroupID() != group->id) {
    session_.selectGroup(*group, std::nullopt);
  }
  syncKeyMonitor();
  // Draws directly instead of waiting for the timer, and also cancels any refresh that selectGroup
  // has just scheduled.
  refresh();
}

void BurstProCullingView::hideEvent(QHideEvent* event) {
  // While this is false, refresh() leaves the key monitor alone, so a group change behind a hidden
  // view does not rebind keys; showEvent does that on return.
  shown_ = false;
  keyMonitor_.stop();
  BurstProFullResCache::shared().clear();
  QWidget::hideEvent(event);
}

void BurstProCullingView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}

// Redraws.

void BurstProCullingView::scheduleRefresh() {
  // A running timer is not restarted, so further changes join the refresh already due instead of
  // pushing it back.
  if (!refreshTimer_.isActive()) refreshTimer_.start();
}

void BurstProCullingView::refreshNow() {
  refreshTimer_.stop();
  refresh();
}

void BurstProCullingView::refresh() {
  // This pass covers whatever was pending. Stopping first, not last, means a change signalled
  // during the pass can still schedule another one.
  refreshTimer_.stop();
  const BurstSequenceGroup* group = activeGroup();
  // Index 0 is the main column, the first page added in the constructor.
  content_->setCurrentWidget(group ? content_->widget(0) : emptyState_);
  const std::optional<QString> groupID = group ? std::optional<QString>(group->id) : std::nullopt;
  // The key callbacks hold a copy of the group, so showing a different one means binding them
  // again.
  if (groupID != shownGroupID_) {
    shownGroupID_ = groupID;
    if (shown_) syncKeyMonitor();
  }
  if (!group) return;

  toolbar_->refresh();
  const bool compare = session_.layoutMode() == BurstProLayoutMode::compare;
  stage_->setCurrentWidget(compare ? static_cast<QWidget*>(compare_) : static_cast<QWidget*>(survey_));
  if (compare) {
    compare_->refresh();
  } else {
    survey_->refresh();
  }
  filmstrip_->refresh();
  // Media and exposure work start after the children have refreshed, so decoded images they hand
  // over during that pass are already counted.
  runMediaTaskIfNeeded();
  runExposureTaskIfNeeded();
  // While a new analysis is running, the bar keeps the last result instead of going blank.
  exposureBar_->setStats(exposureStats_);
  exposureBar_->setVisible(session_.showPreviewExposureAssist() && exposureStats_.has_value());
  updatePortraitInputs();
  portraitBar_->setVisible(session_.showPortraitVisionAssist());
}

// The media task.

QString BurstProCullingView::mediaTaskIdentity() const {
  // Any part that differs leads to a new resolve. For group g1 at revision 59 with focus and
  // candidate a.jpg and reference b.jpg, it reads 59|g1|a.jpg|b.jpg|a.jpg|false.
  const BurstSequenceGroup* group = activeGroup();
  return QString::number(mediaRevision()) + QLatin1Char('|') + (group ? group->id : QString()) + QLatin1Char('|') +
         orEmpty(session_.focusedPath()) + QLatin1Char('|') + orEmpty(session_.referencePath()) + QLatin1Char('|') +
         orEmpty(session_.candidatePath()) + QLatin1Char('|') +
         (session_.preferPairedRAW() ? QStringLiteral("true") : QStringLiteral("false"));
}

// Puts the reference, candidate and focus first, then a window of neighbours, so nearby frames are
// resolved before the user steps to them. Duplicates are passed on as they are.
QStringList BurstProCullingView::mediaResolutionPaths() const {
  QStringList paths;
  for (const auto* p : {&session_.referencePath(), &session_.candidatePath(), &session_.focusedPath()}) {
    if (*p) paths << **p;
  }
  if (const BurstSequenceGroup* group = activeGroup()) {
    const auto& wanted = session_.focusedPath()     ? session_.focusedPath()
                         : session_.candidatePath() ? session_.candidatePath()
                                                    : session_.referencePath();
    int i = 0;
    if (wanted) {
      for (size_t k = 0; k < group->frames.size(); ++k) {
        if (group->frames[k].filePath == *wanted) {
          i = int(k);
          break;
        }
      }
    }
    const int end = std::min(int(group->frames.size()), i + 8);
    // Takes up to four frames before the wanted one and seven after it. At index 10 of 30 that is
    // 6 to 17, twelve frames; at index 0 it is 0 to 7.
    for (int k = std::max(0, i - 4); k < end; ++k) paths << group->frames[size_t(k)].filePath;
  }
  return paths;
}

void BurstProCullingView::runMediaTaskIfNeeded() {
  const QString identity = mediaTaskIdentity();
  if (identity == mediaIdentity_) return;
  // Stored before the request: the resolver's recordsChanged brings another refresh, which would
  // otherwise ask for the same paths again and again.
  mediaIdentity_ = identity;
  resolver_.requestResolve(mediaResolutionPaths(), mediaRevision());
}

// The exposure task.

QString BurstProCullingView::exposureTaskIdentity() const {
  return (session_.showPreviewExposureAssist() ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('-') +
         orEmpty(session_.focusedPath()) + QLatin1Char('-') + (candDecoded_ ? candDecoded_->path : QString()) +
         QLatin1Char('-') + (refDecoded_ ? refDecoded_->path : QString());
}

void BurstProCullingView::runExposureTaskIfNeeded() {
  // A decode replacing another of the same path (a preview by the full file) counts as new.
  const QString identity = exposureTaskIdentity() + QLatin1Char('-') +
                           QString::number(candDecoded_ ? candDecoded_->image.cacheKey() : 0) + QLatin1Char('-') +
                           QString::number(refDecoded_ ? refDecoded_->image.cacheKey() : 0);
  if (identity == exposureIdentity_) return;
  exposureIdentity_ = identity;
  // Raising the generation here makes any analysis still running stale, including when the assist
  // has just been turned off.
  computeExposureAssistIfNeeded(++exposureGeneration_);
}

void BurstProCullingView::computeExposureAssistIfNeeded(quint64 generation) {
  if (!session_.showPreviewExposureAssist()) {
    exposureStats_.reset();
    emit exposureStatsChanged();
    return;
  }
  // Analyses the decoded image of the focused frame. If neither side matches the focus, it takes
  // the candidate's image, or the reference's when there is no candidate image.
  const auto& focused = session_.focusedPath();
  const std::optional<BurstProDecodedImage>* pick = nullptr;
  if (candDecoded_ && focused && candDecoded_->path == *focused) {
    pick = &candDecoded_;
  } else if (refDecoded_ && focused && refDecoded_->path == *focused) {
    pick = &refDecoded_;
  } else {
    pick = candDecoded_ ? &candDecoded_ : &refDecoded_;
  }
  if (!*pick || (*pick)->image.isNull()) {
    exposureStats_.reset();
    emit exposureStatsChanged();
    return;
  }
  const QImage image = (*pick)->image;
  QPointer<BurstProCullingView> self(this);
  // The lambda captures nothing and takes its values as parameters, because those are copied into
  // the coroutine frame. Captures would be gone after the first co_await, once run has left scope.
  auto run = [](QPointer<BurstProCullingView> self, QImage image, quint64 generation) -> QCoro::Task<> {
    QFuture<BurstPreviewExposureStats> analysis =
        QtConcurrent::run(&analysisPool(), [image] { return BurstPreviewExposureAnalyzer::analyze(image); });
    const BurstPreviewExposureStats stats = co_await analysis;
    // The view may have been destroyed, or a newer run may have begun, while the analysis was
    // under way.
    if (!self || self->exposureGeneration_ != generation) co_return;
    self->exposureStats_ = stats;
    emit self->exposureStatsChanged();
    // The bar is updated directly, since a finished analysis schedules no refresh.
    self->exposureBar_->setStats(stats);
    self->exposureBar_->setVisible(self->session_.showPreviewExposureAssist());
  };
  run(self, image, generation);
}

// The portrait bar's inputs.

void BurstProCullingView::updatePortraitInputs() {
  if (!session_.showPortraitVisionAssist()) return;
  const auto& focused = session_.focusedPath();
  const auto& reference = session_.referencePath();
  const auto& candidate = session_.candidatePath();
  // The reference side counts only when the focus is on it and it differs from the candidate. With
  // reference A and candidate B, focus A picks the reference; when all three are the same frame,
  // the candidate side is used.
  const bool referenceSide = focused == reference && reference != candidate;
  std::optional<QString> path = referenceSide ? reference : candidate;
  if (!path) {
    if (const BurstFrameItem* frame = activeFocusedFrame()) path = frame->filePath;
  }
  std::optional<QString> framePath;
  BurstMediaAvailability availability = BurstMediaAvailability::unavailable(QStringLiteral("当前无选中帧"));
  if (path) {
    const auto record = resolver_.record(*path, mediaRevision());
    // Until a record arrives, the frame's own path stands in for the resolved one, whatever the
    // RAW preference.
    framePath = record ? record->pair.resolvedPath(session_.preferPairedRAW()) : *path;
    availability = resolver_.availability(*path, session_.preferPairedRAW(), mediaRevision());
  }
  portraitBar_->setInputs(referenceSide ? refDecoded_ : candDecoded_, framePath, availability, comparePaneSize_,
                          activeBackingScale());
}
