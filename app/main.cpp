#include "applephotos/NativeApplePhotosView.h"
#include "atlas/NativeLumenAtlasView.h"
#include "bursts/BurstShortcutConditions.h"
#include "bursts/NativeBurstsView.h"
#include "core/AllocatorTuning.h"
#include "core/UiLocale.h"
#include "core/WorkspaceRegistry.h"
#include "cull/CullCompareView.h"
#include "cull/CullHandoffSheet.h"
#include "cull/CullLoupeView.h"
#include "cull/CullViewSlots.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullView.h"
#include "design/LocalizedFileDialogModel.h"
#include "duplicates/NativeDuplicatesView.h"
#include "gallery/NativeGalleryPage.h"
#include "history/NativeHistoryModule.h"
#include "map/MapStageBorder.h"
#include "map/NativePhotoMapView.h"
#include "mapstudio/MapHandDrawnStudioSheet.h"
#include "mapstudio/WatercolorPaperAtmosphereOverlay.h"
#include "onboarding/NativeOnboardingView.h"
#include "onboarding/TabTourActivationState.h"
#include "core/TabTourRuntime.h"
#include "platform/TerminationSignals.h"
#include "portfolio/NativePortfolioModule.h"
#include "review/NativeReviewView.h"
#include "review/ReviewInputMonitor.h"
#include "shell/OrvaneNativeApp.h"
#include "shell/WorkspaceVisibilityState.h"
#include "volumes/CardIngestModule.h"
#include "volumes/NativeDriveView.h"

#include "BuildId.h"

#include <QApplication>

// Every module with a workspace registers it here, one line each.
static void registerWorkspaces(WorkspaceRegistry& registry) {
  NativeGalleryPage::registerWorkspace(registry);
  NativeDuplicatesView::registerWorkspace(registry);
  NativeBurstsView::registerWorkspace(registry);
  NativeHistoryModule::registerModule(registry);
  NativeCullView::registerWorkspace(registry);
  NativeApplePhotosView::registerWorkspace(registry);
  NativePortfolioModule::registerModule(registry);
  NativePhotoMapView::registerWorkspace(registry);
  NativePhotoMapView::setStudioOpener([](const std::vector<MapDay>& days, std::optional<MapDay> day,
                                         const QHash<QString, QString>& names, QWidget* parent) -> QDialog* {
    return new MapHandDrawnStudioSheet(days, std::move(day), names, parent);
  });
  MapStageBorder::setPaperPainter(&WatercolorPaperAtmosphereOverlay::paint);
  NativeOnboardingView::registerSheet(registry);
  NativeDriveView::registerWorkspace(registry);
  CardIngestModule::registerModule(registry);
  NativeReviewView::registerWorkspace(registry);
  ReviewInputMonitor::tourActive = [] { return TabTourRuntime::isActive; };
  NativeLumenAtlasView::registerWorkspace(registry);
}

// The burst screens sit below the window's modules; they learn the tab in front and the tour here.
static void feedBurstShortcutConditions() {
  auto& conditions = BurstShortcutConditions::shared();
  auto& visibility = WorkspaceVisibilityState::shared();
  conditions.setActiveTabIsBursts(visibility.activeTab() == NativeTab::bursts);
  QObject::connect(&visibility, &WorkspaceVisibilityState::activeTabChanged, &conditions,
                   [&conditions](NativeTab tab) { conditions.setActiveTabIsBursts(tab == NativeTab::bursts); });
  conditions.setTabTourActive(TabTourActivationState::shared().isActive());
  QObject::connect(&TabTourActivationState::shared(), &TabTourActivationState::activeChanged, &conditions,
                   &BurstShortcutConditions::setTabTourActive);
  conditions.setTourRuntimeFlag(&TabTourRuntime::isActive);
}

// The views of the cull page that fill the frame's stages and the page root's sheets.
static void registerCullViews(CullViewSlots& registry) {
  CullLoupeView::registerSlot(registry);
  CullCompareView::registerSlot(registry);
  CullZoomSheet::registerSlot(registry);
  CullHandoffSheet::registerSlot(registry);
}

int main(int argc, char** argv) {
  AllocatorTuning::capArenas();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  app.setProperty("orvaneBuild", QStringLiteral(ORVANE_BUILD_ID));
  UiLocale::install(app);
  LocalizedFileDialogModel::installEverywhere(app);
  TerminationSignals::quitApplicationOnSignals();
  registerWorkspaces(WorkspaceRegistry::shared());
  feedBurstShortcutConditions();
  registerCullViews(CullViewSlots::shared());
  return OrvaneNativeApp::main();
}
