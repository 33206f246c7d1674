#include "NativeAppWheelOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

NativeAppWheelOverlay::NativeAppWheelOverlay(QWidget* parent)
    : QWidget(parent), panel_(new AppWheelActionPanel(parent)) {
  // The veil only dims: every click goes through to the grid.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  panel_->hide();
  connect(panel_, &AppWheelActionPanel::launchRequested, this, [this](const NativeLauncherApp& app) {
    if (!photo_) return;
    const WheelPhoto photo = *photo_;
    dismiss();
    if (onLaunch) onLaunch(app, photo);
  });
  connect(panel_, &AppWheelActionPanel::actionRequested, this, &NativeAppWheelOverlay::handleAction);
}

NativeAppWheelOverlay::~NativeAppWheelOverlay() { qApp->removeEventFilter(this); }

void NativeAppWheelOverlay::present(const QRect& anchor, const WheelPhoto& photo,
                                    const std::vector<NativeLauncherApp>& apps) {
  if (apps.empty()) return;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  photo_ = photo;
  apps_ = apps;
  dark_ = palette().color(QPalette::Window).lightness() < 128;
  panel_->configure(apps, photo.fileName, dark_);

  const int w = AppWheelActionPanel::kWidth;
  const int h = AppWheelActionPanel::kHeight;
  const int midX = anchor.x() + anchor.width() / 2;
  const int x = std::clamp(midX - w / 2, kMargin, std::max(width() - w - kMargin, kMargin));
  int top = anchor.bottom() + 1 + kGap;
  placesBelow_ = top + h <= height() - kMargin;
  if (!placesBelow_) top = std::max(anchor.top() - kGap - h, kMargin);
  panel_->move(x, top);
  hole_ = anchor.adjusted(-kHoleGrow, -kHoleGrow, kHoleGrow, kHoleGrow);
  const int mid = midX - 1;
  connector_ = placesBelow_ ? QRect(mid, anchor.bottom() + 3, 2, std::max(top - (anchor.bottom() + 3) - 2, 0))
                            : QRect(mid, top + h + 2, 2, std::max(anchor.top() - (top + h + 2) - 2, 0));
  show();
  raise();
  panel_->show();
  panel_->raise();
  update();
  qApp->removeEventFilter(this);
  qApp->installEventFilter(this);
}

void NativeAppWheelOverlay::dismiss() {
  if (!photo_) return;
  qApp->removeEventFilter(this);
  photo_.reset();
  hide();
  panel_->hide();
}

std::optional<QString> NativeAppWheelOverlay::presentedStackID() const {
  if (!photo_) return std::nullopt;
  return photo_->stackId;
}

QRect NativeAppWheelOverlay::panelGeometry() const { return panel_->geometry(); }

bool NativeAppWheelOverlay::inPanel(QPointF windowPoint) const {
  return panel_->isVisible() && panel_->rect().contains(panel_->mapFrom(window(), windowPoint.toPoint()));
}

bool NativeAppWheelOverlay::eventFilter(QObject* watched, QEvent* event) {
  // Each event once, at its window, and only for this wheel's window: the settings window's
  // Escape is its own.
  if (!photo_ || !watched->isWindowType() || static_cast<QWindow*>(watched) != window()->windowHandle()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (!moreMenu_ && !inPanel(static_cast<QMouseEvent*>(event)->scenePosition())) dismiss();
      return false;  // the click still selects what it hit
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        dismiss();
        return true;
      }
      return false;
    case QEvent::Wheel:
      if (!inPanel(static_cast<QWheelEvent*>(event)->scenePosition())) {
        dismiss();
        return true;
      }
      return false;
    default:
      return false;
  }
}

void NativeAppWheelOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath veil;
  veil.setFillRule(Qt::OddEvenFill);
  veil.addRect(rect());
  veil.addRoundedRect(QRectF(hole_), 14, 14);
  p.fillPath(veil, QColor(0, 0, 0, int((dark_ ? 0.6 : 0.42) * 255)));
  p.fillRect(connector_, QColor(255, 255, 255, int(0.34 * 255)));
}

void NativeAppWheelOverlay::feedback(FeedbackKind kind, const QString& text) {
  if (onFeedback) onFeedback(kind, text);
}

void NativeAppWheelOverlay::handleAction(AppWheelActionPanel::Action action) {
  switch (action) {
    case AppWheelActionPanel::Action::finder: return revealAction();
    case AppWheelActionPanel::Action::copyPath: return copyPathAction();
    case AppWheelActionPanel::Action::airDrop: return airDropAction();
    case AppWheelActionPanel::Action::otherApps: {
      QMenu* menu = buildMoreMenu();
      if (!menu) return;
      moreMenu_ = menu;
      const QRect button = panel_->actionRect(AppWheelActionPanel::Action::otherApps);
      menu->exec(panel_->mapToGlobal(QPoint(button.center().x() - 14, button.bottom() + 4)));
      delete menu;
      return;
    }
  }
}

void NativeAppWheelOverlay::revealAction() {
  if (!photo_) return;
  const WheelPhoto photo = *photo_;
  dismiss();
  if (onReveal) onReveal(photo);
}

void NativeAppWheelOverlay::copyPathAction() {
  if (!photo_) return;
  QGuiApplication::clipboard()->setText(photo_->filePath);
  dismiss();
  feedback(FeedbackKind::success, QStringLiteral("已复制文件路径。"));
}

// No nearby-sharing helper is wired up on this desktop yet; the wheel stays open.
void NativeAppWheelOverlay::airDropAction() {
  if (!photo_) return;
  feedback(FeedbackKind::warning, QStringLiteral("当前系统没有可用的 AirDrop。"));
}

void NativeAppWheelOverlay::openDefaultAction() {
  if (!photo_) return;
  const QString path = photo_->filePath;
  dismiss();
  // Only a photo or video, and only with an application we start ourselves: some openers run
  // executables and desktop entries handed to them.
  const auto app = DesktopApplicationsQt::isMediaFile(path) ? DesktopApplicationsQt::defaultFor(path) : std::nullopt;
  if (!app || DesktopApplicationsQt::launch(app->entryPath, path)) {
    feedback(FeedbackKind::warning, QStringLiteral("没有找到可以打开这张照片的默认应用。"));
  }
}

void NativeAppWheelOverlay::openWithAction(const QString& entryPath) {
  if (!photo_ || entryPath.isEmpty()) return;
  const QString path = photo_->filePath;
  dismiss();
  const auto app = DesktopApplicationsQt::installed(entryPath);
  const QString name = app ? app->name : QFileInfo(entryPath).completeBaseName();
  std::optional<QString> error = QStringLiteral("这张照片不是可以打开的照片或视频");
  if (DesktopApplicationsQt::isMediaFile(path)) error = DesktopApplicationsQt::launch(entryPath, path);
  if (error) feedback(FeedbackKind::warning, QStringLiteral("无法用 ") + name + QStringLiteral(" 打开这张照片：") + *error);
}

std::vector<InstalledApplication> NativeAppWheelOverlay::compatibleApplications() const {
  if (!photo_) return {};
  QStringList excluded;
  for (const NativeLauncherApp& app : apps_) excluded << app.resolvedBundlePath();
  std::vector<InstalledApplication> apps;
  for (const auto& app : DesktopApplicationsQt::applicationsFor(photo_->filePath)) {
    if (!excluded.contains(NativeLauncherApp::standardizedPath(app.entryPath))) apps.push_back(app);
  }
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(apps.begin(), apps.end(), [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
  if (apps.size() > kMaxOtherApps) apps.resize(kMaxOtherApps);
  return apps;
}

QMenu* NativeAppWheelOverlay::buildMoreMenu() {
  if (!photo_) return nullptr;
  auto* menu = new QMenu(QStringLiteral("更多操作"), this);
  menu->addAction(QStringLiteral("用默认应用打开"), this, &NativeAppWheelOverlay::openDefaultAction);
  QMenu* others = menu->addMenu(QStringLiteral("在其他应用中打开"));
  others->setTitle(QStringLiteral("在其他应用中打开"));
  const auto apps = compatibleApplications();
  for (const auto& app : apps) {
    const QIcon icon = app.icon.startsWith('/') ? QIcon(app.icon) : QIcon::fromTheme(app.icon);
    QAction* item = others->addAction(icon, app.name);
    const QString entry = app.entryPath;
    item->setData(entry);
    connect(item, &QAction::triggered, this, [this, entry] { openWithAction(entry); });
  }
  if (apps.empty()) others->addAction(QStringLiteral("没有找到其他兼容应用"))->setEnabled(false);
  menu->addSeparator();
  menu->addAction(QStringLiteral("AirDrop（当前不可用）"))->setEnabled(false);
  menu->addAction(QStringLiteral("在文件管理器中显示"), this, &NativeAppWheelOverlay::revealAction);
  menu->addAction(QStringLiteral("复制文件路径"), this, &NativeAppWheelOverlay::copyPathAction);
  return menu;
}
