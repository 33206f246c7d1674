#include "SettingsShortcutsPage.h"

#include "NativeSettingsModel.h"
#include "OnboardingPageParts.h"
#include "OnboardingPanel.h"
#include "SettingsAppTile.h"
#include "SettingsFormSection.h"
#include "SettingsShortcutRow.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/NativeOpenPanelHelper.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"
#include "launcher/NativeAppLauncherStore.h"
#include "platform/DesktopApplications.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

namespace {

constexpr int kMax = NativeAppLauncherStore::kMaxShortcutApps;

// An installed application: a Type=Application entry inside one of the applications folders.
bool isInstalledApplication(const QString& path) { return DesktopApplications::installed(path).has_value(); }

}  // namespace

QStringList SettingsShortcutsPage::currentPaths(const NativeAppLauncherStore& launcher) {
  // The shown ones, not the stored ones: a stored application that was uninstalled is not shown,
  // and positions and the limit must count what the user sees.
  QStringList paths;
  for (const NativeLauncherApp& app : launcher.apps()) paths << app.bundlePath;
  return paths;
}

void SettingsShortcutsPage::addApplication(NativeSettingsModel& model, NativeAppLauncherStore& launcher,
                                           const QString& path) {
  if (int(launcher.apps().size()) >= kMax) return;
  const NativeLauncherApp candidate = NativeLauncherApp::fromApplicationPath(path);
  const QStringList current = currentPaths(launcher);
  for (const QString& existing : current) {
    if (NativeLauncherApp::standardizedPath(existing) == candidate.resolvedBundlePath()) {
      model.setErrorMessage(QStringLiteral("“%1”已经在快捷栏里了。可以先把原来那个移除，再添加。").arg(candidate.name));
      QApplication::beep();
      return;
    }
  }
  // Any other entry file would be a one-click launcher for whatever command it names.
  if (!isInstalledApplication(path)) {
    model.setErrorMessage(QStringLiteral("只能添加已安装的应用。"));
    QApplication::beep();
    return;
  }
  if (current.size() >= kMax) return;
  launcher.setShortcutPaths(current + QStringList{candidate.bundlePath});
}

void SettingsShortcutsPage::removeApplication(NativeAppLauncherStore& launcher, const QString& bundlePath) {
  if (launcher.apps().size() < 2) return;
  QStringList paths = currentPaths(launcher);
  if (paths.removeOne(bundlePath)) launcher.setShortcutPaths(paths);
}

SettingsShortcutsPage::SettingsShortcutsPage(NativeSettingsModel& model, NativeAppLauncherStore& launcher,
                                             QWidget* parent)
    : QWidget(parent), model_(model), launcher_(launcher) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  auto* section = new SettingsFormSection(QStringLiteral("动作面板快捷应用"),
                                          QStringLiteral("最多 %1 个，可拖动右侧图标排序。").arg(kMax));
  QVBoxLayout* body = section->body();
  const std::vector<NativeLauncherApp>& apps = launcher.apps();
  const int shown = std::min<int>(kMax, int(apps.size()));

  auto* strip = new OnboardingPanel(12, DS::Color::controlFill, DS::Color::hairline, 0.7);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(12, 10, 12, 10);
  stripRow->setSpacing(10);
  for (int i = 0; i < shown; ++i) stripRow->addWidget(new SettingsAppTile(apps[size_t(i)], 42));
  if (shown < kMax) {
    auto* slot = new GallerySymbolView(QStringLiteral("plus"), 13, DS::System::tertiaryLabel, QSize(42, 42));
    slot->setBadge(GallerySymbolView::Badge::RoundedRect, DS::System::tertiaryLabel.withOpacity(0.4), 11);
    stripRow->addWidget(slot);
  }
  stripRow->addStretch(1);
  stripRow->addSpacing(8);
  auto* count = new QVBoxLayout;
  count->setSpacing(2);
  ToneLabel* title = text(QStringLiteral("动作面板"), 10.5, QFont::Medium, DS::System::label, false);
  title->setAlignment(Qt::AlignRight);
  ToneLabel* number = text(QStringLiteral("%1 / %2 个快捷应用").arg(apps.size()).arg(kMax), 10, QFont::Normal,
                           DS::System::tertiaryLabel, false);
  number->setAlignment(Qt::AlignRight);
  number->setObjectName(QStringLiteral("settings.quickAppCount"));
  count->addWidget(title);
  count->addWidget(number);
  stripRow->addLayout(count);
  body->addWidget(strip);

  for (int i = 0; i < shown; ++i) {
    auto* row = new SettingsShortcutRow(apps[size_t(i)], apps.size() >= 2);
    connect(row, &SettingsShortcutRow::removeRequested, this,
            [&launcher](const QString& path) { removeApplication(launcher, path); });
    connect(row, &SettingsShortcutRow::moveRequested, this,
            [&launcher](const QString& source, const QString& target) { launcher.moveShortcut(source, target); });
    body->addWidget(row);
    rows_ << row;
  }
  if (!launcher.loaded() && apps.empty()) {
    body->addWidget(text(QStringLiteral("正在从本地服务读取可用的应用…"), 11, QFont::Normal, DS::System::secondaryLabel));
  }

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(10);
  add_ = DSPillButton::scroll(QStringLiteral("添加快捷应用…"), nullptr, 26);
  add_->setSymbol(QStringLiteral("plus.circle"));
  enableOrDim(add_, int(apps.size()) < kMax);
  connect(add_, &QPushButton::clicked, this, &SettingsShortcutsPage::chooseApplication);
  restore_ = DSPillButton::scroll(QStringLiteral("恢复默认应用"), nullptr, 26);
  enableOrDim(restore_, !launcher.shortcutPaths().isEmpty());
  connect(restore_, &QPushButton::clicked, this, [&launcher] { launcher.resetShortcutSelection(); });
  buttons->addWidget(add_);
  buttons->addStretch(1);
  buttons->addWidget(restore_);
  body->addLayout(buttons);
  page->addWidget(section);
  page->addStretch(1);
}

void SettingsShortcutsPage::chooseApplication() {
  if (int(launcher_.apps().size()) >= kMax) return;
  const QStringList folders = DesktopApplications::applicationFolders();
  NativeSettingsModel* model = &model_;
  NativeAppLauncherStore* launcher = &launcher_;
  QPointer<NativeSettingsModel> alive(model);
  NativeOpenPanelHelper::present(
      [](QFileDialog& panel) {
        panel.setWindowTitle(QStringLiteral("选择要添加到动作面板的应用"));
        NativeOpenPanelHelper::setMessage(panel, QStringLiteral("选择一个应用，它会出现在照片动作面板的快捷栏里。"));
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setNameFilter(QStringLiteral("应用 (*.desktop)"));
        panel.setOption(QFileDialog::ReadOnly);
      },
      folders.isEmpty() ? std::nullopt : std::optional<QString>(folders.last()),
      [alive, model, launcher](std::optional<QString> path) {
        if (path && alive) addApplication(*model, *launcher, *path);
      });
}
