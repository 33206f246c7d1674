#pragma once

#include "BurstFramePreviewSheet.h"
#include "BurstKeyFilter.h"
#include "BurstSequenceGroup.h"

#include "core/Handoff.h"

#include <QPointer>

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class BurstProCullingSession;
class BurstProCullingView;
class ColdCacheStatusBanner;
class DSActivitySpinner;
class DSBottomSlide;
class DSSegmentedControl;
class NativeBurstsProStore;
class NativeAppLauncherStore;
class NativeAppWheelOverlay;
struct NativeLauncherApp;
class DSPillButton;
class HandoffScopeBanner;
class NativeBurstsStore;
class NativeBurstsTableView;
class NativePageHeader;
class NextStepHandoffMenu;
class QLabel;
class QStackedWidget;
class QMessageBox;
struct WorkspaceContext;
class WorkspaceRegistry;

// The bursts workspace: the header with its folder and refresh actions, the cold-cache and
// hand-off banners, and the loading, error, list or empty state, with the toast (and its
// undo) over them. All burst data lives in the store; the page keeps presentation state only.
class NativeBurstsView : public QWidget {
  Q_OBJECT
 public:
  enum class Content { Loading, Error, List, Empty, Pro };

  NativeBurstsView(NativeBurstsStore& store, std::function<void()> onRefreshGallery, QWidget* parent = nullptr);

  static void registerWorkspace(WorkspaceRegistry& registry);
  static NativeBurstsStore& storeOf(WorkspaceContext& context);

  Content content() const;
  NativeBurstsStore& store() const { return store_; }
  NativeBurstsTableView& table() const { return *table_; }
  NativePageHeader& header() const { return *header_; }
  QString toastText() const;
  bool isUndoOffered() const;
  const std::optional<BurstSequenceGroup>& pendingTrash() const { return pendingTrash_; }
  const std::optional<HandoffToken>& pendingIncomingHandoff() const { return pendingIncomingHandoff_; }
  const QSet<QString>& expandedGroupIDs() const { return expanded_; }
  const std::optional<QString>& focusedFramePath() const { return focusedPath_; }
  BurstFramePreviewSheet* previewSheet() const { return preview_; }
  BurstKeyFilter& browseKeyMonitor() { return browseKeys_; }
  QWidget* toastWidget() const { return toast_; }
  DSActivitySpinner* loadingSpinner() const { return loadingSpinner_; }
  DSPillButton* undoButton() const { return undo_; }
  QLabel* measuringLabel() const { return measuring_; }

  // The Trash confirmation's texts; and its choice, as its buttons make it.
  QString trashConfirmationText() const;
  void requestTrash(const BurstSequenceGroup& group);
  void confirmTrash(bool moveToTrash);
  QString handoffPromptText() const;
  void answerHandoffPrompt(bool loadNew);
  void handleIncomingHandoffIfNeeded();
  void chooseBurstFolder();
  void openPreview(const QString& groupID, const QString& framePath);
  // The open-with wheel for a frame, from the tile's screen rectangle; a second time for the
  // same frame closes it. Without quick applications the launcher loads them first.
  void presentActionPanel(const BurstSequenceGroup& group, const BurstFrameItem& frame, const QRect& screenRect);
  NativeAppWheelOverlay* wheel() const { return wheel_; }
  // Pro culling: the session the page owns, its view, and the header's mode switch.
  BurstProCullingSession& proSession() const { return *proSession_; }
  BurstProCullingView& proView() const { return *proView_; }
  DSSegmentedControl& modeSwitch() const { return *modeSwitch_; }
  void enterPro(const std::optional<BurstSequenceGroup>& group, const std::optional<QString>& focused);
  // When off, alerts are not shown as dialogs (tests answer them through confirmTrash and
  // answerHandoffPrompt).
  void setShowsDialogs(bool shows) { showsDialogs_ = shows; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> loadAppsThenPresent(BurstFrameItem frame, QRect screenRect);
  void presentWheel(const BurstFrameItem& frame, const QRect& screenRect);
  QCoro::Task<> launchWithApp(NativeLauncherApp app, QString path);
  void refresh();
  void refreshTable(bool forceReload = false);
  void refreshToast();
  void layoutToast();
  QRect toastRestingRect() const;
  void syncBrowseKeyMonitor();
  void setFocus(const BurstSequenceGroup& group, const BurstFrameItem& frame);
  void loadLibrary(bool force, bool clearHandoff);
  void startHandoffLoad(const HandoffToken& token);
  QWidget* makeStateCard(const QString& symbol, const QString& title, const QString& caption, QLabel** messageOut,
                         DSPillButton** buttonOut);
  QWidget* makeSummary();

  NativeBurstsStore& store_;
  std::function<void()> onRefreshGallery_;
  NativeBurstsProStore* proStore_;
  BurstProCullingSession* proSession_;
  BurstProCullingView* proView_;
  DSSegmentedControl* modeSwitch_;
  NativePageHeader* header_;
  NextStepHandoffMenu* handoffMenu_;
  DSPillButton* folderButton_;
  DSPillButton* refreshButton_;
  ColdCacheStatusBanner* cacheBanner_;
  HandoffScopeBanner* handoffBanner_ = nullptr;
  QWidget* bannerRow_;
  QWidget* bannerHost_;
  QStackedWidget* stack_;
  QLabel* errorMessage_ = nullptr;
  QWidget* summary_;
  QLabel* groupCount_ = nullptr;
  QLabel* frameCount_ = nullptr;
  QLabel* measuring_ = nullptr;
  NativeBurstsTableView* table_;
  QWidget* toast_;
  QLabel* toastLabel_;
  DSPillButton* undo_;
  DSBottomSlide* toastSlide_;
  DSActivitySpinner* loadingSpinner_ = nullptr;
  BurstKeyFilter browseKeys_;
  QPointer<BurstFramePreviewSheet> preview_;
  NativeAppWheelOverlay* wheel_;
  QPointer<QMessageBox> alert_;
  std::optional<BurstSequenceGroup> pendingTrash_;
  std::optional<HandoffToken> pendingIncomingHandoff_;
  QSet<QString> expanded_;
  std::optional<QString> focusedGroupID_;
  std::optional<QString> focusedPath_;
  bool showsDialogs_ = true;
};
