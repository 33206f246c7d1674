#pragma once

#include "core/Clock.h"
#include "core/NativeEngine.h"
#include "core/NativeTab.h"
#include "core/WorkspaceContext.h"
#include "onboarding/NativeTabTourOverlay.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class GalleryPhotoSurfaces;
class NativeDetailTitleBar;
class NativeFailureView;
class NativeFeedbackOverlay;
class NativeGalleryBody;
class NativeGalleryStore;
class NativePresenter;
class NativeRootHandlers;
class NativeSidebar;
class NativeStartupView;
class NativeTabTour;
class NativeToolbar;
class NativeWorkspaceDeck;
class QStackedLayout;
class QUrl;
class VolumeEvents;
class WebBridge;
class WorkspaceRegistry;

// The content of the main window: the sidebar beside the detail column, whose title bar
// carries the toolbar. The detail column follows the engine: the startup view while the
// core service starts, the failure view when it failed, and the workspace deck of the
// selected tab when it is ready (the photo library stays usable on its saved snapshot
// meanwhile). Everything that opens over the workspaces goes through its presenter; what
// happens outside them (tab requests, index changes, volumes, refreshes, tour resets)
// through its handlers. Owns the window's gallery store and the stores workspaces keep
// through their context; starts the first loads when the service becomes ready; applies
// the stored appearance and tells the web bridge of the theme and the duplicates
// photography mode.
class NativeRootView : public QWidget {
  Q_OBJECT
 public:
  // What the window uses of the world, for tests to replace; the program's own when empty.
  struct Dependencies {
    WebBridge* bridge = nullptr;
    VolumeEvents* volumes = nullptr;
    Clock* clock = nullptr;
    GalleryPhotoSurfaces* surfaces = nullptr;
    std::function<void(const QStringList&)> reveal;
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool()> applicationIsActive;
    // Tells the file watcher of a volume.
    std::function<void(bool mounted, const QString& name, const QString& mountPath)> reportVolume;
    // The window content's launch task (the map store's first load): run once, when the content
    // has been shown and the service is ready.
    std::function<void()> launchTask;
  };
  static inline const QString kOnboardingCompletedKey = QStringLiteral("OrvaneOnboardingCompleted.v1");
  // When the guide opens after the window shows, and when tours start, after what.
  static constexpr int kOnboardingDelayMs = 550;
  static constexpr int kTourAfterOnboardingMs = 550;
  static constexpr int kFirstTourDelayMs = 1000;
  static constexpr int kTourOnNewTabMs = 720;
  static constexpr int kTourOnSameTabMs = 250;

  // What the detail column shows.
  enum class Detail { startup, failure, workspace };

  static inline const QString kScanModeKey = QStringLiteral("OrvaneScanMode");
  static inline const QString kScanFolderKey = QStringLiteral("OrvaneScanFolder");
  static inline const QString kAll = QStringLiteral("ALL");

  explicit NativeRootView(NativeEngine& engine, WorkspaceRegistry& registry, QWidget* parent = nullptr);
  NativeRootView(NativeEngine& engine, WorkspaceRegistry& registry, Dependencies dependencies,
                 QWidget* parent = nullptr);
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
  NativeFeedbackOverlay& feedbackOverlay() const;
  // The Trash confirmation while the gallery store asks for one.
  QMessageBox* trashConfirmation() const;
  NativePresenter& presenter() const { return *presenter_; }
  NativeRootHandlers& handlers() const { return *handlers_; }
  NativeTabTour& tour() const { return *tour_; }
  // The tour's overlay while a tour is shown.
  NativeTabTourOverlay* tourOverlay() const { return tourOverlay_; }
  NativeToolbar& toolbar() const { return *toolbar_; }
  WebBridge& bridge() const { return *bridge_; }
  NativeDetailTitleBar& titleBar() const { return *titleBar_; }

  // Brings a tab to the front without selectTab's steps (the task center's jump, a search).
  void showTab(NativeTab tab);
  // Stores the appearance mode, applies it and tells the web bridge.
  void chooseAppearance(const QString& mode);
  void applyAppearance(const QString& mode);

  // Derived values of the scan scope and the library.
  QString scanFolderName() const;
  QString scanRangeLabel() const;
  bool galleryHasFacetFilter() const;
  qint64 libraryFileCount() const;

 signals:
  void selectedTabChanged(NativeTab tab);
  void titlesChanged();
  // The toolbar's gear: the program opens its one settings window.
  void settingsRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void runLaunchTask();

 private:
  void appear();
  void phaseChanged();
  void runReadySteps();
  // Writes the selected tab; what every change of it entails, whoever made it.
  void setSelectedTab(NativeTab tab);
  void loadTab(NativeTab tab);
  void giveKeyboardToPage();
  void chooseSource(const QString& id);
  void chooseCategory(const QString& id);
  void highlightFromFilterMode();
  void updateDetail();
  QWidget* buildWorkspace(NativeTab tab);
  void scheduleRefresh();
  void refreshSidebarAndTitles();
  void observeGallery();
  NativePresenter* makePresenter();
  void buildToolbar();
  void startFirstRunOrTour();
  // Shows, moves on or removes the tour's overlay as the tour says.
  void followTour();

  NativeEngine& engine_;
  WorkspaceRegistry& registry_;
  Dependencies dependencies_;
  Clock& clock_;
  WebBridge* bridge_;
  NativeGalleryStore* gallery_;
  QObject* storeOwner_;
  NativePresenter* presenter_;
  mutable WorkspaceContext context_;  // handed to workspace hooks, also from const readers
  NativeTabTour* tour_;
  QPointer<NativeTabTourOverlay> tourOverlay_;
  NativeRootHandlers* handlers_;

  NativeSidebar* sidebar_;
  NativeDetailTitleBar* titleBar_;
  QStackedLayout* detailStack_;
  QPointer<NativeStartupView> startup_;
  QPointer<NativeFailureView> failure_;
  QPointer<NativeGalleryBody> body_;
  NativeToolbar* toolbar_ = nullptr;
  NativeEngine::Phase::Kind detailRow_;
  QString failureMessage_;

  NativeTab selectedTab_ = NativeTab::gallery;
  QString selectedSource_ = kAll;
  QString selectedCategory_ = kAll;
  bool appeared_ = false;
  bool launched_ = false;
  NativeEngine::Phase lastPhase_;
  QTimer refreshTimer_;
};
