#include "design/DSPhotoFolderView.h"
#include "gallery/NativeGalleryPage.h"
#include "gallery/ThumbnailLoader.h"
#include "platform/TerminationSignals.h"
#include "shell/OrvaneNativeApp.h"
#include "shell/WorkspaceRegistry.h"

#include <QApplication>

// Every module with a workspace registers it here, one line each.
static void registerWorkspaces(WorkspaceRegistry& registry) { NativeGalleryPage::registerWorkspace(registry); }

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  TerminationSignals::quitApplicationOnSignals();
  registerWorkspaces(WorkspaceRegistry::shared());
  // Design pieces that show photos take them from the one program-wide loader.
  DSPhotoFolderView::setThumbnailFetch([](QUrl url) { return ThumbnailLoader::shared().image(std::move(url)); });
  return OrvaneNativeApp::main();
}
