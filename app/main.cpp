/*
 * Starts the application: process settings first, then QApplication with its names, language,
 * dialogs, signal handling and workspaces, and last the shell, whose result becomes the exit code.
 */
#include "core/AllocatorTuning.h"
#include "core/UiLocale.h"
#include "core/WorkspaceRegistry.h"
#include "cull/CullViewSlots.h"
#include "design/LocalizedFileDialogModel.h"
#include "platform/TerminationSignals.h"
#include "shell/OrvaneNativeApp.h"
#include "shell/WorkspaceModules.h"

#include "media/ThumbnailRenderer.h"

#include "BuildId.h"

#include <QApplication>

int main(int argc, char** argv) {
  // Qt reads environment variables while QApplication is built, so one set after that can go
  // unnoticed.
  orvane::ThumbnailRenderer::settleEnvironment(argv[0]);
  AllocatorTuning::capArenas();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  app.setProperty("orvaneBuild", QStringLiteral(ORVANE_BUILD_ID));
  UiLocale::install(app);
  LocalizedFileDialogModel::installEverywhere(app);
  TerminationSignals::quitApplicationOnSignals();
  WorkspaceModules::registerAll(WorkspaceRegistry::shared(), CullViewSlots::shared());
  return OrvaneNativeApp::main();
}
