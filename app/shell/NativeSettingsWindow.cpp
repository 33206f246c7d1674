/*
 * Puts the settings view into a fixed-size top-level window. The constructor hands the view the
 * engine and the shared shortcut and launcher stores, then wires the closing keys. Closing only
 * hides the window, as delete-on-close is not set here, so present can show the same object again
 * with its view intact.
 */
#include "NativeSettingsWindow.h"

#include "WindowPlacement.h"

#include "core/NativeEngine.h"
#include "cull/CullShortcutCapture.h"
#include "cull/CullShortcutSettings.h"
#include "launcher/NativeAppLauncherStore.h"
#include "onboarding/NativeOnboardingView.h"
#include "onboarding/NativeSettingsView.h"

#include <QShortcut>
#include <QVBoxLayout>

NativeSettingsWindow::NativeSettingsWindow(NativeEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window),
      view_(new NativeSettingsView(engine, NativeOnboardingView::systemDependencies(), CullShortcutSettings::shared(),
                                   NativeAppLauncherStore::shared())) {
  setWindowTitle(QStringLiteral("设置"));
  // Qt leaves a window without this attribute out of its last-window-closed check, so an open
  // settings window does not hold up quitting.
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFixedSize(NativeSettingsView::kSize);
  // Closed as any window of the desktop is. Esc while a cull key is being recorded ends the
  // recording only: the shortcut takes the key before the recording would see it.
  auto* closing = new QShortcut(this);
  QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
  // Ctrl+W is added only where the platform's own close list lacks it, so the key is not
  // registered twice.
  if (!closeKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_W))) closeKeys << QKeySequence(Qt::CTRL | Qt::Key_W);
  closing->setKeys(closeKeys);
  connect(closing, &QShortcut::activated, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (view_->capture().recordingAction()) {
      view_->capture().cancel();
      return;
    }
    close();
  });
}

void NativeSettingsWindow::present(const QWidget* over) {
  // Centred at each opening from hidden; a window already on screen stays where the user moved it.
  if (!isVisible() && over && over->isVisible()) WindowPlacement::centreOver(this, *over);
  show();
  raise();
  activateWindow();
}
