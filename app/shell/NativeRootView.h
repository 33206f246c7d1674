#pragma once

#include "core/NativeEngine.h"
#include "core/NativeTab.h"
#include "core/WorkspaceContext.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class NativeDetailTitleBar;
class NativeFailureView;
class NativeFeedbackOverlay;
class NativeGalleryBody;
class NativeGalleryStore;
class NativeSidebar;
class NativeStartupView;
class NativeWorkspaceDeck;
class QStackedLayout;
class WorkspaceRegistry;

// The content of the main window: the sidebar beside the detail column. The detail column
// follows the engine: the startup view while the core service starts, the failure view when
// it failed, and the workspace deck of the selected tab when it is ready (the photo library
// stays usable on its saved snapshot meanwhile). Over every workspace it presents the scan
// alert, the Trash confirmation and the feedback of library actions. Owns the window's gallery store and the
// stores workspaces keep through their context; routes tab requests; starts the first loads
// when the service becomes ready.
class NativeRootView : public QWidget {
  Q_OBJECT
 public:
  // What the detail column shows.
  enum class Detail { startup, failure, workspace };

  static inline const QString kScanModeKey = QStringLiteral("OrvaneScanMode");
  static inline const QString kScanFolderKey = QStringLiteral("OrvaneScanFolder");
  static inline const QString kAll = QStringLiteral("ALL");

  explicit NativeRootView(NativeEngine& engine, WorkspaceRegistry& registry, QWidget* parent = nullptr);
  ~NativeRootView() override;

  // The main entry for a tab change (sidebar, tab requests, workspace callbacks).
  void selectTab(NativeTab tab);

  NativeTab selectedTab() const { return selectedTab_; }
  const QString& selectedSource() const { return selectedSource_; }
  const QString& selectedCategory() const { return selectedCategory_; }
  QString title() const;
  QString subtitle() const;
  Detail detail() const;

  NativeEngine& engine() const { return engine_; }
  NativeGalleryStore& gallery() const { return *gallery_; }
  NativeSidebar* sidebar() const { return sidebar_; }
  // The deck of the current engine phase, or none while the detail shows no workspace yet.
  NativeWorkspaceDeck* deck() const;
  // The strips and deck of the current engine phase, or none while the detail shows no workspace.
  NativeGalleryBody* body() const;
  NativeStartupView* startupView() const;
  NativeFailureView* failureView() const;
  NativeFeedbackOverlay& feedbackOverlay() const { return *feedbackOverlay_; }
  // The Trash confirmation while the gallery store asks for one.
  QMessageBox* trashConfirmation() const { return trashConfirmation_; }

  // Derived values of the scan scope and the library.
  QString scanFolderName() const;
  QString scanRangeLabel() const;
  bool galleryHasFacetFilter() const;
  qint64 libraryFileCount() const;

 signals:
  void selectedTabChanged(NativeTab tab);
  void titlesChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void appear();
  void phaseChanged();
  void runReadySteps();
  // Writes the selected tab; what every change of it entails, whoever made it.
  void setSelectedTab(NativeTab tab);
  void loadTab(NativeTab tab);
  void chooseSource(const QString& id);
  void chooseCategory(const QString& id);
  void highlightFromFilterMode();
  void updateDetail();
  QWidget* buildWorkspace(NativeTab tab);
  void scheduleRefresh();
  void refreshSidebarAndTitles();
  void observeNotifications();
  void observeGallery();
  void showScanMessage();
  void followTrashConfirmation();

  NativeEngine& engine_;
  WorkspaceRegistry& registry_;
  NativeGalleryStore* gallery_;
  QObject* storeOwner_;
  mutable WorkspaceContext context_;  // handed to workspace hooks, also from const readers

  NativeSidebar* sidebar_;
  NativeDetailTitleBar* titleBar_;
  QStackedLayout* detailStack_;
  QPointer<NativeStartupView> startup_;
  QPointer<NativeFailureView> failure_;
  QPointer<NativeGalleryBody> body_;
  QPointer<QMessageBox> scanAlert_;
  QPointer<QMessageBox> trashConfirmation_;
  NativeFeedbackOverlay* feedbackOverlay_;
  NativeEngine::Phase::Kind detailRow_;
  QString failureMessage_;

  NativeTab selectedTab_ = NativeTab::gallery;
  QString selectedSource_ = kAll;
  QString selectedCategory_ = kAll;
  bool appeared_ = false;
  NativeEngine::Phase lastPhase_;
  QTimer refreshTimer_;
};
