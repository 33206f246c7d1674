#include "WorkspaceModules.h"

#include "WorkspaceVisibilityState.h"

#include "applephotos/NativeApplePhotosView.h"
#include "atlas/NativeLumenAtlasView.h"
#include "bursts/BurstShortcutConditions.h"
#include "bursts/NativeBurstsView.h"
#include "core/TabTourRuntime.h"
#include "core/WorkspaceRegistry.h"
#include "cull/CullCompareView.h"
#include "cull/CullHandoffSheet.h"
#include "cull/CullLoupeView.h"
#include "cull/CullViewSlots.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullView.h"
#include "duplicates/NativeDuplicatesView.h"
#include "gallery/NativeGalleryPage.h"
#include "history/NativeHistoryModule.h"
#include "map/MapStageBorder.h"
#include "map/NativePhotoMapView.h"
#include "mapstudio/MapHandDrawnStudioSheet.h"
#include "mapstudio/WatercolorPaperAtmosphereOverlay.h"
#include "onboarding/NativeOnboardingView.h"
#include "onboarding/TabTourActivationState.h"
#include "portfolio/NativePortfolioModule.h"
#include "review/NativeReviewView.h"
#include "review/ReviewInputMonitor.h"
#include "volumes/CardIngestModule.h"
#include "volumes/NativeDriveView.h"

namespace {

void registerWorkspaces(WorkspaceRegistry& registry) {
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
void feedBurstShortcutConditions() {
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
void registerCullViews(CullViewSlots& views) {
  CullLoupeView::registerSlot(views);
  CullCompareView::registerSlot(views);
  CullZoomSheet::registerSlot(views);
  CullHandoffSheet::registerSlot(views);
}

}  // namespace

void WorkspaceModules::registerAll(WorkspaceRegistry& registry, CullViewSlots& cullViews) {
  registerWorkspaces(registry);
  feedBurstShortcutConditions();
  registerCullViews(cullViews);
}
