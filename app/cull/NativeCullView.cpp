#include "NativeCullView.h"

#include "CullFeedbackBanner.h"
#include "CullHomeView.h"
#include "CullShortcutSettings.h"
#include "CullStatusBar.h"
#include "CullWorkspaceView.h"
#include "NativeCullStore.h"

#include "core/NativeEngine.h"
#include "core/NotificationHub.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSBottomSlide.h"
#include "design/DSConfirmBox.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One step of the pages' motion: opening, closing and switching sessions share one spring.
QPropertyAnimation* pageMotion(QObject* target, const char* property, const QVariant& from, const QVariant& to,
                               QObject* parent) {
  const DSAnimation spring = DSAnimation::spring(0.26, 0.85);
  auto* motion = new QPropertyAnimation(target, property, parent);
  motion->setDuration(spring.durationMs());
  motion->setStartValue(from);
  motion->setEndValue(to);
  motion->setEasingCurve(spring.easing());
  return motion;
}

}  // namespace

NativeCullStore& NativeCullView::storeOf(WorkspaceContext& context) {
  return context.store<NativeCullStore>([&context] {
    auto* store = new NativeCullStore(context.engine.baseURL());
    // The window's subtitle counts the open session's reviewed and kept photos.
    QObject::connect(store, &NativeCullStore::currentChanged, &context.storeOwner, [refresh = context.refreshTitles] {
      if (refresh) refresh();
    });
    return store;
  });
}

void NativeCullView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::cull,
      {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeCullView(storeOf(c)); },
       .load = [](WorkspaceContext& c) { storeOf(c).loadOverviewIfNeeded(); },
       .ready = [](WorkspaceContext& c) { storeOf(c).loadOverviewIfNeeded(); },
       .subtitle =
           [](WorkspaceContext& c) {
             const std::optional<CullSession>& current = storeOf(c).current();
             return cullWindowSubtitle(current ? &current->summary : nullptr);
           },
       .indexChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
             // In front the home page shows the index's folders and sessions now; behind, the
             // next visit's load-if-needed keeps what it has.
             if (auto* store = c.existingStore<NativeCullStore>(); store && change.inFront && !store->current()) {
               store->loadOverview();
             }
           }});
}

NativeCullView::NativeCullView(NativeCullStore& store, const CullViewSlots& viewSlots, QWidget* parent)
    : QWidget(parent), store_(store), slots_(viewSlots) {
  setObjectName(QStringLiteral("cull.page"));
  pages_ = new QStackedWidget(this);
  home_ = new CullHomeView(store, pages_);
  pages_->addWidget(home_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);
  banner_ = new CullFeedbackBanner(this);
  banner_->hide();
  // The toast rises in from the bottom edge and fades in, again for each new toast.
  bannerSlide_ = new DSBottomSlide(*banner_, [this] { return bannerRestingRect(); }, DSAnimation::spring(0.24, 0.85));

  connect(&store, &NativeCullStore::currentChanged, this, &NativeCullView::syncPage);
  connect(&store, &NativeCullStore::feedbackChanged, this, &NativeCullView::syncFeedback);
  connect(&store, &NativeCullStore::pendingTrashChanged, this, &NativeCullView::syncTrashDialog);
  connect(&store, &NativeCullStore::showZoomChanged, this, &NativeCullView::syncZoom);
  NotificationHub::shared().observe(Notifications::QACullOpenFolderRequested, this, [this](const QVariantMap& info) {
    openFolderForQA(info.value(QStringLiteral("folder")).toString());
  });
  NotificationHub::shared().observe(Notifications::QACullViewRequested, this, [this](const QVariantMap& info) {
    showViewForQA(info.value(QStringLiteral("view")).toString());
  });
  syncPage();
  syncFeedback();
}

bool NativeCullView::showsWorkspace() const { return sessionPage_ && pages_->currentWidget() == sessionPage_; }

void NativeCullView::syncPage() {
  const std::optional<CullSession>& session = store_.current();
  const std::optional<QString> id = session ? std::optional<QString>(session->id) : std::nullopt;
  if (session && !sessionPage_) {
    sessionPage_ = new QWidget(pages_);
    auto* column = new QVBoxLayout(sessionPage_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    workspace_ = new CullWorkspaceView(store_, [this] { presentHandoff(); },
                                       [this](CullConfirmAction action) { requestConfirm(action); }, slots_, sessionPage_);
    statusBar_ = new CullStatusBar(store_, CullShortcutSettings::shared(), sessionPage_);
    column->addWidget(workspace_, 1);
    column->addWidget(statusBar_);
    pages_->addWidget(sessionPage_);
  }
  QWidget* target = session ? sessionPage_ : static_cast<QWidget*>(home_);
  const bool changed = pages_->currentWidget() != target || id != shownSessionId_;
  // The workspace that was shown leaves as it came: fading out towards the trailing edge. Its
  // last picture goes, while the page under it already shows what follows.
  if (changed && shownSessionId_ && pages_->currentWidget() == sessionPage_ && isVisible() &&
      !Appearance::shared().reduceMotion()) {
    animateDeparture(sessionPage_->grab());
  }
  shownSessionId_ = id;
  if (pages_->currentWidget() != target) pages_->setCurrentWidget(target);
  if (changed && isVisible() && !Appearance::shared().reduceMotion()) {
    // Opening, closing and switching sessions cross-fade; the workspace also slides in from
    // the trailing edge.
    auto* effect = new QGraphicsOpacityEffect(target);
    target->setGraphicsEffect(effect);
    auto* fade = pageMotion(effect, "opacity", 0.0, 1.0, effect);
    QPointer<QWidget> page(target);
    connect(fade, &QPropertyAnimation::finished, this, [page] {
      if (page) page->setGraphicsEffect(nullptr);
    });
    if (session) pageMotion(target, "pos", QPoint(pages_->width(), 0), QPoint(0, 0), fade)->start();
    fade->start();
  }
  if (!session && isVisible()) store_.loadOverviewIfNeeded();
  if (session && changed) reclaimKeys();
  layoutBanner();
}

void NativeCullView::animateDeparture(const QPixmap& picture) {
  auto* leaving = new QLabel(this);
  leaving->setObjectName(QStringLiteral("cull.leavingWorkspace"));
  leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
  leaving->setPixmap(picture);
  leaving->setGeometry(QRect(pages_->geometry().topLeft(), picture.deviceIndependentSize().toSize()));
  leaving->show();
  leaving->raise();
  if (banner_->isVisible()) banner_->raise();
  auto* effect = new QGraphicsOpacityEffect(leaving);
  leaving->setGraphicsEffect(effect);
  auto* fade = pageMotion(effect, "opacity", 1.0, 0.0, leaving);
  connect(fade, &QPropertyAnimation::finished, leaving, &QObject::deleteLater);
  pageMotion(leaving, "pos", leaving->pos(), leaving->pos() + QPoint(pages_->width(), 0), leaving)->start();
  fade->start();
}

void NativeCullView::reclaimKeys() {
  // After the closing window's own deactivation has been handled.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible() || QApplication::activePopupWidget()) return;
    // A sheet still in front (the folder preview that opened the session closes right after
    // it): once it is gone.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        connect(dialog, &QDialog::finished, this, &NativeCullView::reclaimKeys, Qt::SingleShotConnection);
      }
      return;
    }
    QWidget* active = QApplication::activeWindow();
    if (active == window() || (active && active->isVisible())) return;
    window()->activateWindow();
  });
}

void NativeCullView::syncFeedback() {
  const std::optional<CullFeedback>& feedback = store_.feedback();
  if (!feedback) {
    shownFeedbackId_.reset();
    bannerSlide_->leave();
    return;
  }
  // A toast that replaces another enters anew; the one leaving keeps its text meanwhile.
  const bool replaces = shownFeedbackId_ && *shownFeedbackId_ != feedback->id;
  shownFeedbackId_ = feedback->id;
  banner_->setFeedback(*feedback);
  bannerSlide_->enter(replaces);
}

int NativeCullView::bannerBottomPadding() const { return store_.current() ? 46 : 22; }

QRect NativeCullView::bannerRestingRect() const {
  const QMargins shadow = CullFeedbackBanner::shadowMargins();
  const QSize size = banner_->sizeFor(std::min(width() - 36, 560) + shadow.left() + shadow.right());
  return QRect((width() - size.width()) / 2, height() - bannerBottomPadding() + shadow.bottom() - size.height(),
               size.width(), size.height());
}

void NativeCullView::layoutBanner() {
  if (!banner_->isVisible()) return;
  bannerSlide_->place();
  banner_->raise();
}

void NativeCullView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutBanner();
}

void NativeCullView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!store_.current()) store_.loadOverviewIfNeeded();
  keys_.start(store_, this);
  store_.loadApps();
}

void NativeCullView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  keys_.stop();
}

void NativeCullView::requestConfirm(CullConfirmAction action) {
  confirmAction_ = action;
  if (!showsDialogs_) return;
  if (confirmBox_) confirmBox_->deleteLater();
  QMessageBox* box = DSConfirmBox::make({.title = cullconfirm::title(action),
                                         .detail = cullconfirm::message(action),
                                         .action = cullconfirm::buttonTitle(action),
                                         .actionRole = QMessageBox::DestructiveRole,
                                         .icon = QMessageBox::Warning},
                                        this);
  connect(box, &QMessageBox::finished, this, [this, box] {
    reclaimKeys();
    answerConfirm(DSConfirmBox::confirmed(*box));
  });
  confirmBox_ = box;
  box->open();
}

QCoro::Task<> NativeCullView::answerConfirm(bool confirmed) {
  const std::optional<CullConfirmAction> action = confirmAction_;
  confirmAction_.reset();
  if (!confirmed || !action) co_return;
  if (*action == CullConfirmAction::reset) {
    co_await store_.resetSession();
  } else if (store_.current()) {
    co_await store_.deleteSession(store_.current()->id);
  }
}

void NativeCullView::syncTrashDialog() {
  const std::optional<CullTrashIntent>& intent = store_.pendingTrash();
  if (!intent) {
    if (trashBox_) trashBox_->close();
    return;
  }
  if (!showsDialogs_ || trashBox_) return;
  QMessageBox* box = DSConfirmBox::make({.title = intent->title,
                                         .detail = intent->message,
                                         .action = QStringLiteral("移到回收站"),
                                         .actionRole = QMessageBox::DestructiveRole,
                                         .icon = QMessageBox::Warning},
                                        this);
  connect(box, &QMessageBox::finished, this, [this, box] {
    reclaimKeys();
    answerTrash(DSConfirmBox::confirmed(*box));
  });
  trashBox_ = box;
  box->open();
}

void NativeCullView::answerTrash(bool moveToTrash) {
  // Any way the dialog goes away other than its destructive button cancels the request.
  if (moveToTrash) {
    store_.confirmTrash();
  } else {
    store_.cancelTrash();
  }
}

void NativeCullView::presentHandoff() {
  if (handoffSheet_ || !slots_.handoffSheet) return;
  QDialog* sheet = slots_.handoffSheet(store_, this);
  if (!sheet) return;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(sheet, &QDialog::finished, this, &NativeCullView::reclaimKeys);
  handoffSheet_ = sheet;
  sheet->open();
}

void NativeCullView::syncZoom() {
  if (!store_.showZoom()) {
    if (zoomSheet_) zoomSheet_->close();
    return;
  }
  if (zoomSheet_ || !slots_.zoomSheet) return;
  QDialog* sheet = slots_.zoomSheet(store_, this);
  if (!sheet) return;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<NativeCullStore> store(&store_);
  connect(sheet, &QDialog::finished, this, [this, store] {
    if (store) store->setShowZoom(false);
    reclaimKeys();
  });
  zoomSheet_ = sheet;
  sheet->open();
}

void NativeCullView::showViewForQA(const QString& view) {
  if (!store_.current()) return;
  store_.setShowZoom(false);
  if (view == QLatin1String("grid")) {
    store_.setMode(CullViewMode::grid);
  } else if (view == QLatin1String("compare")) {
    store_.setMode(CullViewMode::compare);
  } else if (view == QLatin1String("loupe") || view == QLatin1String("zoom")) {
    store_.setMode(CullViewMode::loupe);
    if (view == QLatin1String("zoom")) store_.setShowZoom(true);
  }
}

QCoro::Task<> NativeCullView::openFolderForQA(QString folder) {
  QPointer<NativeCullView> self(this);
  NativeCullStore* store = &store_;
  co_await store->previewFolder(folder);
  if (!self || !store->preview() || store->preview()->scenes.empty()) co_return;
  const CullPreview preview = *store->preview();
  co_await store->createSession(preview.folderPath, preview.scenes.front().date, QString());
  if (self && store->current()) store->setMode(CullViewMode::grid);
}
