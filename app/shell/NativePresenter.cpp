#include "NativePresenter.h"

#include "NativeFeedbackOverlay.h"
#include "NativeQuickLook.h"
#include "NativeSheet.h"
#include "SheetScrim.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeEngine.h"
#include "core/Settings.h"
#include "core/WorkspaceRegistry.h"
#include "design/DSConfirmBox.h"
#include "design/DSLayoutStyle.h"
#include "gallery/GalleryFeedbackBanner.h"
#include "gallery/GalleryPhotoSurfaces.h"
#include "gallery/NativeGalleryFooter.h"
#include "gallery/NativeGalleryStore.h"
#include "core/TabTourRuntime.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kOnboardingCompletedKey = QStringLiteral("OrvaneOnboardingCompleted.v1");
constexpr QSize kContentSheetMinimum(560, 420);
constexpr int kPreviewInset = 48;

QString builtInTitle(const QString& id) {
  if (id == Sheets::timeEdit) return QStringLiteral("批量修改拍摄时间");
  if (id == Sheets::onboarding) return QStringLiteral("欢迎使用 Orvane");
  if (id == Sheets::operationHistory) return QStringLiteral("操作记录");
  if (id == Sheets::portfolioExport) return QStringLiteral("导出作品集");
  if (id == Sheets::cardIngest) return QStringLiteral("导入存储卡");
  if (id == NativePresenter::kPreviewSheet) return QStringLiteral("照片预览");
  return id;
}

}  // namespace

NativePresenter::NativePresenter(QWidget& host, NativeEngine& engine, NativeGalleryStore& gallery,
                                 WorkspaceRegistry& registry, GalleryPhotoSurfaces& surfaces,
                                 CrossModuleHandoffCoordinator& handoff, Actions actions, QObject* parent)
    : QObject(parent),
      host_(host),
      engine_(engine),
      gallery_(gallery),
      registry_(registry),
      surfaces_(surfaces),
      handoff_(handoff),
      actions_(std::move(actions)),
      quickLook_(new NativeQuickLook(gallery, host, surfaces, {actions_.openUrl, actions_.applicationIsActive}, this)),
      feedback_(new NativeFeedbackOverlay(gallery, host)),
      scrim_(new SheetScrim(host)) {
  host_.installEventFilter(this);
  // While a sheet is up the page beneath it is shaded.
  connect(this, &NativePresenter::sheetsChanged, this, [this] { scrim_->cover(!sheets_.empty()); });
  connect(quickLook_, &NativeQuickLook::requestChanged, this, &NativePresenter::raiseBanners);
  connect(&engine_, &NativeEngine::scanMessageChanged, this, &NativePresenter::showScanMessage);
  // Over whatever page is in front, as the library's own messages are.
  connect(&engine_, &NativeEngine::revealFailed, &gallery_,
          [this](const QString& failure) { gallery_.notify(GalleryFeedback::Kind::error, failure); });
  connect(&gallery_, &NativeGalleryStore::isConfirmingTrashChanged, this, [this] {
    // After the click that armed it has finished.
    QTimer::singleShot(0, this, &NativePresenter::followTrashConfirmation);
  });
  connect(&handoff_, &CrossModuleHandoffCoordinator::portfolioSheetTokenChanged, this,
          &NativePresenter::followPortfolioToken);
}

NativePresenter::~NativePresenter() {
  // Sheets closing with the window are not the user's answer: no hooks run.
  for (auto& [id, sheet] : std::exchange(sheets_, {})) delete sheet.data();
}

QString NativePresenter::sheetTitle(const QString& id) const {
  const WorkspaceRegistry::Sheet* registered = registry_.sheet(id);
  return registered && !registered->title.isEmpty() ? registered->title : builtInTitle(id);
}

NativeSheet* NativePresenter::sheet(const QString& id) const {
  const auto it = sheets_.find(id);
  return it == sheets_.end() ? nullptr : it->second.data();
}

bool NativePresenter::isSheetPresented(const QString& id) const { return sheet(id) != nullptr; }

bool NativePresenter::canPresentSheet(const QString& id) const {
  const WorkspaceRegistry::Sheet* registered = registry_.sheet(id);
  return registered && registered->build;
}

// ---- sheets

void NativePresenter::presentSheet(const QString& id, const QVariantMap& arguments) {
  auto holder = std::make_shared<QPointer<NativeSheet>>();
  QWidget* content = nullptr;
  const WorkspaceRegistry::Sheet* registered = registry_.sheet(id);
  if (registered && registered->build && context_) {
    content = registered->build(*context_, arguments, [holder] {
      if (*holder) (*holder)->reject();
    });
  }
  *holder = openSheet(id, sheetTitle(id), content);
}

void NativePresenter::dismissSheet(const QString& id) {
  if (NativeSheet* open = sheet(id)) open->reject();
}

NativeSheet* NativePresenter::openSheet(const QString& id, const QString& title, QWidget* content) {
  if (NativeSheet* previous = sheet(id)) {
    // Replaced by a new request: it goes without the hooks of a sheet the user closed.
    sheets_.erase(id);
    previous->reject();
  }
  auto* opened = new NativeSheet(id, title, content, &host_);
  if (id == kPreviewSheet) {
    opened->resize(host_.window()->size() - QSize(2 * kPreviewInset, 2 * kPreviewInset));
  } else if (content) {
    opened->resize(content->sizeHint().expandedTo(kContentSheetMinimum));
  }
  sheets_[id] = opened;
  connect(opened, &QDialog::finished, this, [this, id, opened] { sheetClosed(id, opened); });
  opened->open();
  placeCardPrompt();
  emit sheetsChanged();
  return opened;
}

void NativePresenter::sheetClosed(const QString& id, NativeSheet* closed) {
  const auto it = sheets_.find(id);
  if (it == sheets_.end() || it->second != closed) return;  // replaced, or the window is closing
  sheets_.erase(it);
  if (id == kPreviewSheet) {
    previewRequest_.reset();
  } else if (id == Sheets::timeEdit) {
    // Whether or not times were changed.
    QTimer::singleShot(kTimeEditReloadDelayMs, this, [this] { gallery_.reload(); });
  } else if (id == Sheets::onboarding) {
    if (Settings::shared().boolValue(kOnboardingCompletedKey, false) && actions_.onboardingFinished) {
      actions_.onboardingFinished();
    }
  } else if (id == Sheets::portfolioExport) {
    if (handoff_.portfolioSheetToken()) handoff_.closePortfolioSheet();
  }
  if (const WorkspaceRegistry::Sheet* registered = registry_.sheet(id); registered && registered->closed && context_) {
    registered->closed(*context_);
  }
  placeCardPrompt();
  emit sheetsChanged();
}

void NativePresenter::followPortfolioToken() {
  const std::optional<HandoffToken>& token = handoff_.portfolioSheetToken();
  if (!token) {
    dismissSheet(Sheets::portfolioExport);
    return;
  }
  presentSheet(Sheets::portfolioExport, {{QStringLiteral("token"), token->id.toString(QUuid::WithoutBraces)}});
}

// ---- photo surfaces

void NativePresenter::presentPreview(const GalleryStack& stack, bool initiallyRaw) {
  // While a workspace's tour is shown, Return and Space step the tour; the photo waits.
  if (TabTourRuntime::isActive) return;
  GalleryPhotoSurfaces::PreviewActions actions;
  actions.reveal = [this](const GalleryStack& s) { gallery_.reveal({s}); };
  actions.revealRaw = [this](const GalleryStack& s) {
    if (!s.rawInfo || !s.rawInfo->filePath || s.rawInfo->filePath->isEmpty()) return;
    if (actions_.reveal) actions_.reveal({*s.rawInfo->filePath});
  };
  actions.trash = [this](const GalleryStack& s) {
    // The preview goes first; the confirmation follows once it has left.
    dismissSheet(kPreviewSheet);
    QTimer::singleShot(kTrashAfterPreviewDelayMs, this, [this, s] { gallery_.requestTrash(std::vector{s}); });
  };
  if (canPresentSheet(Sheets::timeEdit)) {
    actions.editTime = [this](const GalleryStack& s) {
      // One or two files (its RAW twin after it); like the Trash, the sheet follows once the
      // preview has left.
      const QStringList paths = NativeGalleryFooter::handoffPaths({s});
      if (paths.isEmpty()) return;
      dismissSheet(kPreviewSheet);
      QTimer::singleShot(kTimeEditAfterPreviewDelayMs, this, [this, paths] {
        presentSheet(Sheets::timeEdit, {{QStringLiteral("paths"), paths}, {QStringLiteral("groupCount"), 1}});
      });
    };
  }
  actions.close = [this] { dismissSheet(kPreviewSheet); };
  actions.keyGateOpen = [this] {
    return !TabTourRuntime::isActive && (!actions_.applicationIsActive || actions_.applicationIsActive());
  };
  QWidget* content = surfaces_.preview ? surfaces_.preview(stack, gallery_, initiallyRaw, actions) : nullptr;
  const QString title = stack.fileName().isEmpty() ? builtInTitle(kPreviewSheet) : stack.fileName();
  openSheet(kPreviewSheet, title, content);
  previewRequest_ = std::make_pair(stack, initiallyRaw);
}

void NativePresenter::presentQuickLook(const GalleryStack& stack) {
  if (TabTourRuntime::isActive) return;
  quickLook_->present(stack);
}

// ---- alert and confirmation

// The "扫描" alert: up while the engine has a scan message; however it is closed, the message
// is cleared. It only informs, so it does not block the window: the user may go on browsing
// while the scan runs. It opens with the keyboard in it, Return on "好" closing it. Under a
// dialog (the first-run guide, a sheet) it could be neither read nor closed, so it waits until
// the dialog has gone.
void NativePresenter::showScanMessage() {
  const std::optional<QString>& message = engine_.scanMessage();
  if (!message) {
    if (scanAlert_ && scanAlert_->isVisible()) scanAlert_->close();
    return;
  }
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != scanAlert_) {
    if (alertBlocker_ != modal) {
      if (alertBlocker_) alertBlocker_->removeEventFilter(this);
      alertBlocker_ = modal;
      modal->installEventFilter(this);
    }
    return;
  }
  if (!scanAlert_) {
    scanAlert_ = DSConfirmBox::make({.title = QStringLiteral("扫描"),
                                     .detail = *message,
                                     .action = QStringLiteral("好"),
                                     .cancel = QString(),
                                     .icon = QMessageBox::NoIcon},
                                    &host_);
    scanAlert_->setWindowModality(Qt::NonModal);
    connect(scanAlert_, &QDialog::finished, &engine_, &NativeEngine::clearScanMessage);
  }
  scanAlert_->setInformativeText(*message);
  DSConfirmBox::fitTitle(*scanAlert_);
  scanAlert_->show();
  scanAlert_->raise();
  scanAlert_->activateWindow();
}

// The Trash confirmation: up while the gallery store asks for it; the store may also take
// the request back, which closes it.
void NativePresenter::followTrashConfirmation() {
  if (!gallery_.isConfirmingTrash()) {
    if (trashConfirmation_) {
      QMessageBox* box = trashConfirmation_;
      trashConfirmation_ = nullptr;  // closed by the store, not an answer
      box->close();
    }
    return;
  }
  if (trashConfirmation_) return;
  const QString title = gallery_.trashConfirmationTitle();
  QMessageBox* box = DSConfirmBox::make({.title = title,
                                         .detail = gallery_.trashConfirmationMessage(),
                                         .action = QStringLiteral("移到回收站"),
                                         .actionRole = QMessageBox::DestructiveRole,
                                         .icon = QMessageBox::Warning,
                                         .windowTitle = QStringLiteral("移到回收站")},
                                        &host_);
  trashConfirmation_ = box;
  connect(box, &QMessageBox::finished, this, [this, box] {
    if (trashConfirmation_ != box) return;
    trashConfirmation_ = nullptr;
    if (DSConfirmBox::confirmed(*box)) {
      gallery_.confirmTrash();
    } else {
      gallery_.cancelTrash();
    }
  });
  box->open();
}

// ---- overlays

void NativePresenter::showCardPrompt(QWidget* prompt) {
  if (cardPrompt_ == prompt) return;
  if (cardPrompt_) cardPrompt_->deleteLater();
  cardPrompt_ = prompt;
  if (prompt) prompt->setParent(&host_);
  placeCardPrompt();
}

void NativePresenter::placeCardPrompt() {
  if (!cardPrompt_) return;
  // Not while the ingest sheet it leads to is up.
  if (isSheetPresented(Sheets::cardIngest)) {
    cardPrompt_->hide();
    return;
  }
  // The insets are the visible banner's; its shadow reaches beyond them.
  const QMargins room = DSLayoutStyle::room(cardPrompt_);
  const QSize size = cardPrompt_->sizeHint().boundedTo(host_.size());
  cardPrompt_->setGeometry(host_.width() - kCardPromptTrailing - size.width() + room.right(),
                           host_.height() - kCardPromptBottom - size.height() + room.bottom(), size.width(), size.height());
  cardPrompt_->show();
  cardPrompt_->raise();
}

void NativePresenter::raiseBanners() {
  // The banner and the prompt stay above quick look.
  if (feedback_->banner().isVisible()) feedback_->banner().raise();
  if (cardPrompt_ && cardPrompt_->isVisible()) cardPrompt_->raise();
}

bool NativePresenter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &host_ && event->type() == QEvent::Resize) placeCardPrompt();
  if (watched == alertBlocker_ && (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete)) {
    alertBlocker_->removeEventFilter(this);
    alertBlocker_ = nullptr;
    // Once the dialog is off the modal stack.
    QTimer::singleShot(0, this, &NativePresenter::showScanMessage);
  }
  return QObject::eventFilter(watched, event);
}
