#include "NativeOnboardingView.h"

#include "NativeOnboardingCatalog.h"
#include "OnboardingPageParts.h"
#include "OnboardingPermissionPage.h"
#include "OnboardingSafetyPage.h"
#include "OnboardingScanScopePage.h"
#include "OnboardingShortcutsPage.h"
#include "OnboardingStepDots.h"
#include "OnboardingWelcomePage.h"
#include "OnboardingWorkspacePage.h"

#include "core/NativeEngine.h"
#include "core/Settings.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSHairline.h"
#include "design/DSPillButton.h"
#include "design/DSTextButton.h"
#include "launcher/NativeAppLauncherStore.h"
#include "design/NativeOpenPanelHelper.h"
#include "design/ToneLabel.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/PhotoAccessPromptGate.h"
#include "photolibrary/PhotoAccessWatcher.h"
#include "photolibrary/SystemPhotoLibrary.h"
#include "photolibrary/SystemSettingsOpener.h"

#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

namespace {
const QString kCompletedKey = QStringLiteral("OrvaneOnboardingCompleted.v1");
constexpr int kLastPage = NativeOnboardingCatalog::kLastPage;
}  // namespace

NativeOnboardingView::NativeOnboardingView(NativeEngine& engine, OnboardingGuideModel::Dependencies dependencies,
                                           std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      model_(new OnboardingGuideModel(engine, std::move(dependencies), this)),
      onFinish_(std::move(onFinish)) {
  setMinimumSize(640, 500);
  setMaximumSize(780, 640);
  // Nothing opens over or under the guide: the photo library's access prompt waits for it.
  PhotoAccessPromptGate::shared().hold(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopBar());
  column->addWidget(new DSHairline);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  column->addWidget(new DSHairline);
  column->addWidget(buildBottomBar());
  showPage(false);
  updateBars();

  connect(model_, &OnboardingGuideModel::changed, this, &NativeOnboardingView::scheduleRebuild);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    scheduleRebuild();
    update();
  });
  connect(&engine_, &NativeEngine::serverReadyChanged, this, [this] {
    if (engine_.serverReady() && page_ == 1) engine_.refreshFDA();
  });
}

NativeOnboardingView::~NativeOnboardingView() { keyMonitor_.stop(); }

// ---- bars

QWidget* NativeOnboardingView::buildTopBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(24, 14, 24, 14);
  row->setSpacing(10);
  row->addWidget(appIcon(26, 7), 0, Qt::AlignVCenter);
  row->addWidget(text(QStringLiteral("Orvane"), 13, QFont::DemiBold, DS::System::label, false));
  row->addWidget(text(QStringLiteral("新手引导"), 12, QFont::Normal, DS::System::secondaryLabel, false));
  row->addWidget(text(QStringLiteral("·"), 12, QFont::Normal, DS::System::tertiaryLabel, false));
  counter_ = text(QString(), 11.5, QFont::Medium, DS::System::secondaryLabel, false);
  counter_->setFont(DS::Font::system(11.5, QFont::Medium, DS::Font::Design::Monospaced));
  row->addWidget(counter_);
  row->addStretch(1);
  // A plain text button: no capsule, the secondary colour.
  skip_ = new DSTextButton(QStringLiteral("跳过"), DS::Font::system(11.5, QFont::Medium), DS::System::secondaryLabel);
  skip_->setToolTip(QStringLiteral("跳过新手引导并进入应用（Esc）"));
  connect(skip_, &QPushButton::clicked, this, &NativeOnboardingView::finish);
  row->addWidget(skip_);
  return bar;
}

QWidget* NativeOnboardingView::buildBottomBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(24, 14, 24, 14);
  row->setSpacing(12);
  dots_ = new OnboardingStepDots;
  connect(dots_, &OnboardingStepDots::dotClicked, this, &NativeOnboardingView::jumpToPage);
  row->addWidget(dots_, 0, Qt::AlignVCenter);
  ToneLabel* hint = text(QStringLiteral("← / → 翻页 · Esc 关闭"), 10.5, QFont::Normal, DS::System::tertiaryLabel, false);
  hint->setContentsMargins(4, 0, 0, 0);
  row->addWidget(hint);
  row->addStretch(1);
  back_ = DSPillButton::secondary(QStringLiteral("上一步"));
  connect(back_, &QPushButton::clicked, this, [this] { jumpToPage(page_ - 1); });
  row->addWidget(back_);
  primary_ = DSPillButton::primary(QStringLiteral("下一步"));
  primary_->setDefault(true);  // Return
  connect(primary_, &QPushButton::clicked, this, [this] {
    if (page_ == kLastPage) {
      finish();
    } else {
      jumpToPage(page_ + 1);
    }
  });
  row->addWidget(primary_);
  return bar;
}

void NativeOnboardingView::updateBars() {
  counter_->setText(QStringLiteral("第 %1 / %2 步").arg(page_ + 1).arg(kPageCount));
  back_->setVisible(page_ >= 1);
  primary_->setText(page_ == kLastPage ? QStringLiteral("完成并开始使用") : QStringLiteral("下一步"));
}

// ---- pages

void NativeOnboardingView::jumpToPage(int target) {
  const int clamped = std::clamp(target, 0, kLastPage);
  if (clamped == page_) return;
  page_ = clamped;
  const bool animate = !Appearance::shared().reduceMotion();
  if (page_ == 1) model_->rereadPhotoKitStatus();
  dots_->setCurrent(page_, animate);
  showPage(animate);
  updateBars();
  syncKeyMonitor();
}

void NativeOnboardingView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // After the click or signal that changed the state has finished with the old widgets.
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    showPage(false);
  });
}

void NativeOnboardingView::showPage(bool fade) {
  const int keptScroll = scroll_->widget() && scroll_->property("page").toInt() == page_
                             ? scroll_->verticalScrollBar()->value()
                             : 0;
  QWidget* content = nullptr;
  const auto choose = [this] { chooseTrialFolder(); };
  switch (page_) {
    case 0:
      content = new OnboardingWelcomePage(*model_, choose);
      break;
    case 1:
      content = new OnboardingPermissionPage(*model_);
      break;
    case 2:
      content = new OnboardingScanScopePage(*model_, choose);
      break;
    case 3:
      content = new OnboardingShortcutsPage;
      break;
    case 4:
      content = new OnboardingSafetyPage;
      break;
    default:
      content = new OnboardingWorkspacePage(*model_);
      break;
  }
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(34, 22, 34, 22);
  margins->addWidget(content);
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(holder);
  scroll_->setProperty("page", page_);
  pageWidget_ = content;
  if (keptScroll) {
    holder->adjustSize();
    scroll_->verticalScrollBar()->setValue(keptScroll);
  }
  if (!fade) return;
  auto* effect = new QGraphicsOpacityEffect(holder);
  effect->setOpacity(0);
  holder->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kPageFadeMs);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // The effect goes once the page is in: it would slow every later repaint.
  connect(animation, &QAbstractAnimation::finished, holder, [holder] { holder->setGraphicsEffect(nullptr); });
  animation->start();
}

void NativeOnboardingView::chooseTrialFolder() {
  QPointer<NativeOnboardingView> self(this);
  const QString stored = model_->scanFolderPath();
  NativeOpenPanelHelper::present(
      [](QFileDialog& panel) {
        panel.setWindowTitle(QStringLiteral("选择试用照片文件夹"));
        NativeOpenPanelHelper::setMessage(panel, QStringLiteral("仅选定文件夹，不会立即开始扫描，也不会改动原文件。"));
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("选择文件夹"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setOption(QFileDialog::ReadOnly);  // no new folders from here
      },
      stored.isEmpty() ? std::nullopt : std::optional<QString>(stored),
      [self](std::optional<QString> path) {
        if (self) self->model_->folderChosen(path);
      });
}

// ---- finishing, keys and window

void NativeOnboardingView::finish() {
  if (finished_) return;
  finished_ = true;
  keyMonitor_.stop();
  QPointer<NativeOnboardingView> self(this);
  if (onFinish_) onFinish_();
  // The presenter has closed the guide by now: what waited for it may come.
  if (self) PhotoAccessPromptGate::shared().release(this);
}

void NativeOnboardingView::syncKeyMonitor() {
  if (finished_) return;
  keyMonitor_.canGoBack = page_ > 0;
  keyMonitor_.canGoNext = page_ < kLastPage;
  QPointer<NativeOnboardingView> self(this);
  keyMonitor_.onBack = [self] {
    if (self) self->jumpToPage(self->page_ - 1);
  };
  keyMonitor_.onNext = [self] {
    if (self) self->jumpToPage(self->page_ + 1);
  };
  keyMonitor_.onEscape = [self] {
    if (self) self->finish();
  };
  keyMonitor_.installIfNeeded(this);
}

void NativeOnboardingView::windowChanged(QWidget* window) {
  if (window == hostWindow_) return;
  if (hostWindow_) hostWindow_->removeEventFilter(this);
  hostWindow_ = window;
  // Closing the guide's own window is one more way of finishing it.
  if (hostWindow_ && hostWindow_ != this) hostWindow_->installEventFilter(this);
  syncKeyMonitor();
}

bool NativeOnboardingView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == hostWindow_ && event->type() == QEvent::Close && !finished_) finish();
  return QWidget::eventFilter(watched, event);
}

void NativeOnboardingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  windowChanged(window());
  if (appeared_) {
    syncKeyMonitor();
    return;
  }
  appeared_ = true;
  model_->rereadPhotoKitStatus();
  // The guide's pages offer quick apps: their list is asked for as it first shows.
  NativeAppLauncherStore::shared().load();
  if (engine_.serverReady()) engine_.refreshFDA();
  syncKeyMonitor();
}

void NativeOnboardingView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  keyMonitor_.stop();
}

void NativeOnboardingView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}

// ---- the program's own guide

OnboardingGuideModel::Dependencies NativeOnboardingView::systemDependencies() {
  OnboardingGuideModel::Dependencies d;
  d.photoAccess = [] { return SystemPhotoLibrary::shared().authorizationStatus(); };
  d.observePhotoAccess = [](QObject* owner, std::function<void()> changed) {
    const photolib::PhotoLibrary::Options library = photolib::PhotoLibrary::defaultOptions();
    auto* watcher = new PhotoAccessWatcher(library.accessFile, library.application, owner);
    QObject::connect(watcher, &PhotoAccessWatcher::statusChanged, owner, [changed = std::move(changed)] { changed(); });
  };
  d.openSettings = [](const QUrl& url) {
    if (url == QUrl(SystemSettingsOpener::kPhotosPrivacyUrl)) {
      SystemSettingsOpener::open(url);
      return;
    }
    // File access here is the service's readable roots: there is no settings page to open.
    qInfo("onboarding: no settings page for %s on this desktop", qPrintable(url.toString()));
  };
  return d;
}

void NativeOnboardingView::registerSheet(WorkspaceRegistry& registry) {
  registry.registerSheet(
      Sheets::onboarding,
      {.title = QStringLiteral("欢迎使用 Orvane"),
       .build = [](WorkspaceContext& context, const QVariantMap&, std::function<void()> close) -> QWidget* {
         return new NativeOnboardingView(context.engine, systemDependencies(), [close] {
           Settings::shared().setValue(kCompletedKey, true);
           close();
         });
       }});
}
