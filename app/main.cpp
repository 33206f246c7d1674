#include "bursts/NativeBurstsView.h"
#include "cull/CullCompareView.h"
#include "cull/CullHandoffSheet.h"
#include "cull/CullLoupeView.h"
#include "cull/CullViewSlots.h"
#include "cull/CullZoomSheet.h"
#include "core/WorkspaceRegistry.h"
#include "duplicates/NativeDuplicatesView.h"
#include "gallery/NativeGalleryPage.h"
#include "platform/TerminationSignals.h"
#include "shell/OrvaneNativeApp.h"

#include <QApplication>

// Every module with a workspace registers it here, one line each.
static void registerWorkspaces(WorkspaceRegistry& registry) {
  NativeGalleryPage::registerWorkspace(registry);
  NativeDuplicatesView::registerWorkspace(registry);
  NativeBurstsView::registerWorkspace(registry);
}

// The views of the cull page that fill the frame's stages and the page root's sheets.
static void registerCullViews(CullViewSlots& registry) {
  CullLoupeView::registerSlot(registry);
  CullCompareView::registerSlot(registry);
  CullZoomSheet::registerSlot(registry);
  CullHandoffSheet::registerSlot(registry);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  TerminationSignals::quitApplicationOnSignals();
  registerWorkspaces(WorkspaceRegistry::shared());
  registerCullViews(CullViewSlots::shared());
  return OrvaneNativeApp::main();
}
