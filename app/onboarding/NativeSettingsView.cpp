#include "NativeSettingsView.h"

#include "NativeOnboardingView.h"
#include "NativeSettingsModel.h"
#include "OnboardingPageParts.h"
#include "SettingsGuidePage.h"
#include "SettingsKeyboardPage.h"
#include "SettingsOnlinePage.h"
#include "SettingsShortcutsPage.h"
#include "SettingsSystemPage.h"

#include "core/NativeEngine.h"
#include "core/Settings.h"
#include "cull/CullShortcutCapture.h"
#include "cull/CullShortcutSettings.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSConfirmBox.h"
#include "design/DSHairline.h"
#include "design/DSSegmentedControl.h"
#include "design/ToneLabel.h"
#include "launcher/NativeAppLauncherStore.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

NativeSettingsView::NativeSettingsView(NativeEngine& engine, OnboardingGuideModel::Dependencies dependencies,
                                       CullShortcutSettings& cullKeys, NativeAppLauncherStore& launcher,
                                       QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      dependencies_(dependencies),
      cullKeys_(cullKeys),
      launcher_(launcher),
      model_(new NativeSettingsModel(engine, std::move(dependencies), this)),
      capture_(new CullShortcutCapture(cullKeys, this)) {
  setFixedSize(kSize);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(new DSHairline);
  QVariantList tabs;
  for (SettingsTab tab : SettingsTabs::allCases()) tabs << QVariant::fromValue(int(tab));
  tabBar_ = new DSSegmentedControl(tabs, [](const QVariant& v) { return SettingsTabs::title(SettingsTab(v.toInt())); });
  tabBar_->setAccessibilityLabel(QStringLiteral("设置页面"));
  tabBar_->setControlHeight(28);
  tabBar_->setEqualWidth(true);
  tabBar_->setSelection(QVariant::fromValue(int(model_->selectedTab())));
  connect(tabBar_, &DSSegmentedControl::selectionChanged, this,
          [this](const QVariant& v) { selectTab(SettingsTab(v.toInt())); });
  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(20, 12, 20, 12);
  barRow->addWidget(tabBar_);
  column->addWidget(bar);
  column->addWidget(new DSHairline);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  rebuild();

  connect(model_, &NativeSettingsModel::changed, this, &NativeSettingsView::scheduleRebuild);
  connect(model_, &NativeSettingsModel::changed, this, &NativeSettingsView::followErrorMessage);
  connect(capture_, &CullShortcutCapture::recordingActionChanged, this, &NativeSettingsView::scheduleRebuild);
  connect(capture_, &CullShortcutCapture::messageChanged, this, &NativeSettingsView::scheduleRebuild);
  connect(&cullKeys_, &CullShortcutSettings::keysChanged, this, &NativeSettingsView::scheduleRebuild);
  connect(&launcher_, &NativeAppLauncherStore::appsChanged, this, &NativeSettingsView::scheduleRebuild);
  connect(&launcher_, &NativeAppLauncherStore::loadedChanged, this, &NativeSettingsView::scheduleRebuild);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

NativeSettingsView::~NativeSettingsView() {
  capture_->cancel();
  capture_->stopMonitoring();
}

QString NativeSettingsView::versionText(const QString& version, const QString& build) {
  return (version.isEmpty() ? QStringLiteral("7D.9") : version) + QStringLiteral(" · Build ") +
         (build.isEmpty() ? QStringLiteral("30") : build);
}

QWidget* NativeSettingsView::buildHeader() {
  auto* header = new QWidget;
  header->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(int(DS::Layout::headerH), 15, int(DS::Layout::headerH), 15);
  row->setSpacing(14);
  row->addWidget(appIcon(48, 11), 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  auto* title = new ToneLabel(QStringLiteral("Orvane 设置"), DS::Font::tracked(DS::Font::pageTitle(), -0.2), DS::System::label);
  titles->addWidget(title);
  titles->addWidget(new ToneLabel(QStringLiteral("快捷应用、选片键盘、新手引导、本地权限和联网服务"), DS::Font::pageSubtitle(),
                                  DS::System::secondaryLabel));
  row->addLayout(titles);
  row->addStretch(1);
  row->addSpacing(12);
  version_ = new ToneLabel(versionText(QCoreApplication::applicationVersion(),
                                       qApp ? qApp->property("orvaneBuild").toString() : QString()),
                           DS::Font::mono(), DS::System::tertiaryLabel);
  row->addWidget(version_, 0, Qt::AlignVCenter);
  return header;
}

void NativeSettingsView::selectTab(SettingsTab tab) {
  if (tab == model_->selectedTab()) return;
  capture_->cancel();
  tabBar_->setSelection(QVariant::fromValue(int(tab)));
  model_->selectTab(tab);
}

QList<QWidget*> NativeSettingsView::focusStops(QWidget* page) {
  QList<QWidget*> stops = page->findChildren<QWidget*>();
  stops.removeIf([](const QWidget* w) { return !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled(); });
  return stops;
}

void NativeSettingsView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // After the click or key that changed the state is done with the old rows.
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void NativeSettingsView::rebuild() {
  const bool sameTab = scroll_->property("tab").toInt() == int(model_->selectedTab());
  const int kept = sameTab && scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
  // A page made anew keeps the keyboard where it was: on the control at the same place in its
  // tab order (a switch just toggled with Space, a key cap just set recording).
  const qsizetype focused = sameTab && page_ ? focusStops(page_).indexOf(QApplication::focusWidget()) : -1;
  QWidget* content = nullptr;
  switch (model_->selectedTab()) {
    case SettingsTab::shortcuts:
      content = new SettingsShortcutsPage(*model_, launcher_);
      break;
    case SettingsTab::keyboard: {
      const auto* before = qobject_cast<SettingsKeyboardPage*>(page_.data());
      content = new SettingsKeyboardPage(cullKeys_, *capture_, before ? before->recording() : std::nullopt);
      break;
    }
    case SettingsTab::onboarding:
      content = new SettingsGuidePage(*model_, [this] { replayGuide(); });
      break;
    case SettingsTab::system:
      content = new SettingsSystemPage(*model_);
      break;
    case SettingsTab::online:
      content = new SettingsOnlinePage(Settings::shared());
      break;
  }
  auto* holder = new QWidget;
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(20, 16, 20, 20);
  margins->addWidget(content);
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(holder);
  scroll_->setProperty("tab", int(model_->selectedTab()));
  page_ = content;
  if (kept) {
    holder->adjustSize();
    scroll_->verticalScrollBar()->setValue(kept);
  }
  if (const QList<QWidget*> stops = focusStops(content); focused >= 0 && focused < stops.size())
    stops[focused]->setFocus(Qt::OtherFocusReason);
}

void NativeSettingsView::replayGuide() {
  if (guideSheet_) return;
  auto* sheet = new QDialog(this);
  sheet->setWindowTitle(QStringLiteral("新手引导"));
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<QDialog> self(sheet);
  auto* guide = new NativeOnboardingView(engine_, dependencies_, [this, self] {
    model_->guideFinished();
    if (self) self->accept();
  });
  layout->addWidget(guide);
  sheet->resize(guide->sizeHint());
  guideSheet_ = sheet;
  sheet->open();
}

void NativeSettingsView::followErrorMessage() {
  const std::optional<QString>& message = model_->errorMessage();
  if (!message || errorAlert_) return;
  QMessageBox* alert = DSConfirmBox::make({.title = QStringLiteral("无法添加这个应用"),
                                           .detail = *message,
                                           .action = QStringLiteral("好"),
                                           .cancel = QString(),
                                           .icon = QMessageBox::Warning},
                                          this);
  // However it closes, the message goes with it.
  connect(alert, &QDialog::finished, this, [this] { model_->setErrorMessage(std::nullopt); });
  errorAlert_ = alert;
  alert->open();
}

void NativeSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  capture_->startMonitoring();
  launcher_.setBaseUrl(engine_.baseURL());  // the engine may have moved the service to another port
  launcher_.load();  // only the first successful load does anything
  model_->refresh();
  scheduleRebuild();
}

void NativeSettingsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  capture_->cancel();
  capture_->stopMonitoring();
}

void NativeSettingsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
  // The header on the bar material.
  if (QWidget* header = layout()->itemAt(0)->widget()) p.fillRect(header->geometry(), DS::Color::barSurface.current());
}
