#include "NativeSettingsWindow.h"

#include "core/NativeEngine.h"
#include "cull/CullShortcutSettings.h"
#include "launcher/NativeAppLauncherStore.h"
#include "onboarding/NativeOnboardingView.h"
#include "onboarding/NativeSettingsView.h"

#include <QVBoxLayout>

NativeSettingsWindow::NativeSettingsWindow(NativeEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window),
      view_(new NativeSettingsView(engine, NativeOnboardingView::systemDependencies(), CullShortcutSettings::shared(),
                                   NativeAppLauncherStore::shared())) {
  setWindowTitle(QStringLiteral("设置"));
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFixedSize(NativeSettingsView::kSize);
}

void NativeSettingsWindow::present() {
  show();
  raise();
  activateWindow();
}
