#pragma once

#include "core/WorkspacePresenter.h"
#include "gallery/GalleryStack.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class CrossModuleHandoffCoordinator;
class GalleryPhotoSurfaces;
class NativeEngine;
class NativeFeedbackOverlay;
class NativeGalleryStore;
class NativeQuickLook;
class NativeSheet;
class QMessageBox;
class QUrl;
class QWidget;
class WorkspaceRegistry;
struct WorkspaceContext;

// Everything that opens over the workspaces of the main window, in one place: quick look,
// the photo preview, the sheets (capture time, first-run guide, operation history,
// portfolio export, memory-card ingest and what modules register), the "扫描" alert, the
// Trash confirmation, the feedback banner of library actions and the memory-card prompt.
class NativePresenter : public QObject, public WorkspacePresenter {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QStringList&)> reveal;  // shows files in the file manager
    std::function<bool(const QUrl&)> openUrl;        // opens a file with the desktop's handler
    std::function<bool()> applicationIsActive;
    // The first-run guide closed after it was finished.
    std::function<void()> onboardingFinished;
  };
  static inline const QString kPreviewSheet = QStringLiteral("photoPreview");
  static constexpr int kTimeEditReloadDelayMs = 150;
  static constexpr int kTrashAfterPreviewDelayMs = 240;
  static constexpr int kTimeEditAfterPreviewDelayMs = 240;
  static constexpr int kCardPromptTrailing = 18;
  static constexpr int kCardPromptBottom = 58;

  NativePresenter(QWidget& host, NativeEngine& engine, NativeGalleryStore& gallery, WorkspaceRegistry& registry,
                  GalleryPhotoSurfaces& surfaces, CrossModuleHandoffCoordinator& handoff, Actions actions,
                  QObject* parent = nullptr);
  ~NativePresenter() override;
  // The context sheets are built with; set once the window's context exists.
  void setContext(WorkspaceContext* context) { context_ = context; }

  void presentSheet(const QString& id, const QVariantMap& arguments = {}) override;
  void dismissSheet(const QString& id) override;
  bool isSheetPresented(const QString& id) const override;
  bool canPresentSheet(const QString& id) const override;
  void presentPreview(const GalleryStack& stack, bool initiallyRaw) override;
  void presentQuickLook(const GalleryStack& stack) override;
  void showCardPrompt(QWidget* prompt) override;

  // The open sheet of that id (the preview's is kPreviewSheet), or none.
  NativeSheet* sheet(const QString& id) const;
  // The stack and RAW flag of the open preview.
  const std::optional<std::pair<GalleryStack, bool>>& previewRequest() const { return previewRequest_; }
  NativeQuickLook& quickLook() const { return *quickLook_; }
  NativeFeedbackOverlay& feedbackOverlay() const { return *feedback_; }
  QMessageBox* trashConfirmation() const { return trashConfirmation_; }
  QMessageBox* scanAlert() const { return scanAlert_; }
  QWidget* cardPrompt() const { return cardPrompt_; }

  // The title of a sheet: the registered one, else the window's own.
  QString sheetTitle(const QString& id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void sheetsChanged();

 private:
  NativeSheet* openSheet(const QString& id, const QString& title, QWidget* content);
  void sheetClosed(const QString& id, NativeSheet* sheet);
  void followPortfolioToken();
  void showScanMessage();
  void followTrashConfirmation();
  void placeCardPrompt();
  void raiseBanners();

  QWidget& host_;
  NativeEngine& engine_;
  NativeGalleryStore& gallery_;
  WorkspaceRegistry& registry_;
  GalleryPhotoSurfaces& surfaces_;
  CrossModuleHandoffCoordinator& handoff_;
  Actions actions_;
  WorkspaceContext* context_ = nullptr;

  std::map<QString, QPointer<NativeSheet>> sheets_;
  std::optional<std::pair<GalleryStack, bool>> previewRequest_;
  NativeQuickLook* quickLook_;
  NativeFeedbackOverlay* feedback_;
  class SheetScrim* scrim_;
  QPointer<QMessageBox> scanAlert_;
  QPointer<QWidget> alertBlocker_;  // the dialog a waiting scan message waits for
  QPointer<QMessageBox> trashConfirmation_;
  QPointer<QWidget> cardPrompt_;
};
