#include "core/NativeEngine.h"
#include "platform/TerminationSignals.h"
#include "shell/EngineStatusWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  TerminationSignals::quitApplicationOnSignals();
  NativeEngine& engine = NativeEngine::shared();
  EngineStatusWindow window(engine);
  window.show();
  engine.start();
  return QApplication::exec();
}
