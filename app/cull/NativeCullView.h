#pragma once

#include "CullConfirmAction.h"
#include "CullSession.h"
#include "CullKeyMonitor.h"
#include "CullViewSlots.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class CullFeedbackBanner;
class DSBottomSlide;
class CullHomeView;
class CullStatusBar;
class CullWorkspaceView;
class NativeCullStore;
class QDialog;
class QMessageBox;
class QStackedWidget;
struct WorkspaceContext;
class WorkspaceRegistry;

// The cull tab: the home page while no session is open, else the workspace of the open session
// with the status bar under it; the store's toast floats over both. It asks before a session is
// reset or deleted and before files go to the Trash, presents the hand-off and 1:1 zoom sheets,
// and runs the key monitor while it is on screen.
class NativeCullView : public QWidget {
  Q_OBJECT
 public:
  explicit NativeCullView(NativeCullStore& store, const CullViewSlots& viewSlots = CullViewSlots::shared(),
                          QWidget* parent = nullptr);

  static void registerWorkspace(WorkspaceRegistry& registry);
  static NativeCullStore& storeOf(WorkspaceContext& context);

  bool showsWorkspace() const;
  CullHomeView& home() const { return *home_; }
  // None until a session was first opened.
  CullWorkspaceView* workspace() const { return workspace_; }
  CullStatusBar* statusBar() const { return statusBar_; }
  CullFeedbackBanner& banner() const { return *banner_; }
  // Where the banner rests: its capsule's bottom `bannerBottomPadding()` above the bottom edge.
  QRect bannerRestingRect() const;
  CullKeyMonitor& keyMonitor() { return keys_; }

  // The session confirmation being asked; answering it as its buttons do.
  const std::optional<CullConfirmAction>& confirmAction() const { return confirmAction_; }
  void requestConfirm(CullConfirmAction action);
  QCoro::Task<> answerConfirm(bool confirmed);
  // The Trash confirmation's choice.
  void answerTrash(bool moveToTrash);
  bool showsHandoffSheet() const { return !handoffSheet_.isNull(); }
  void presentHandoff();
  // Off: confirmations are not shown as dialogs (tests answer them directly).
  void setShowsDialogs(bool shows) { showsDialogs_ = shows; }
  // The banner's distance from the bottom edge: above the status bar while a session is open.
  int bannerBottomPadding() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void syncPage();
  void syncFeedback();
  // The workspace's last picture, fading and sliding out to the trailing edge.
  void animateDeparture(const QPixmap& picture);
  void layoutBanner();
  void syncTrashDialog();
  void syncZoom();
  // Gives the keyboard back to the page's window once nothing of ours is active any more: a
  // sheet that closed, or the folder preview that opened a session, may leave it so, and the
  // culling keys must act without a click first.
  void reclaimKeys();
  QCoro::Task<> openFolderForQA(QString folder);
  void showViewForQA(const QString& view);

  NativeCullStore& store_;
  const CullViewSlots& slots_;
  QStackedWidget* pages_;
  CullHomeView* home_;
  QWidget* sessionPage_ = nullptr;
  CullWorkspaceView* workspace_ = nullptr;
  CullStatusBar* statusBar_ = nullptr;
  CullFeedbackBanner* banner_;
  DSBottomSlide* bannerSlide_;
  std::optional<QUuid> shownFeedbackId_;
  CullKeyMonitor keys_;
  std::optional<CullConfirmAction> confirmAction_;
  QPointer<QMessageBox> confirmBox_;
  QPointer<QMessageBox> trashBox_;
  QPointer<QDialog> handoffSheet_;
  QPointer<QDialog> zoomSheet_;
  std::optional<QString> shownSessionId_;
  bool showsDialogs_ = true;
};
