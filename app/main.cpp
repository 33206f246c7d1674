#include "bursts/NativeBurstsView.h"
#include "core/WorkspaceRegistry.h"
#include "duplicates/NativeDuplicatesView.h"
#include "gallery/NativeGalleryPage.h"
#include "history/NativeHistoryModule.h"
#include "platform/TerminationSignals.h"
#include "shell/OrvaneNativeApp.h"

#include <QApplication>

// Every module with a workspace registers it here, one line each.
static void registerWorkspaces(WorkspaceRegistry& registry) {
  NativeGalleryPage::registerWorkspace(registry);
  NativeDuplicatesView::registerWorkspace(registry);
  NativeBurstsView::registerWorkspace(registry);
  NativeHistoryModule::registerModule(registry);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  TerminationSignals::quitApplicationOnSignals();
  registerWorkspaces(WorkspaceRegistry::shared());
  return OrvaneNativeApp::main();
}
