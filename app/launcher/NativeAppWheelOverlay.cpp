#include "NativeAppWheelOverlay.h"

#include "LauncherAppIcon.h"
#include "WheelFocusVeil.h"

#include "design/DS.h"
#include "design/Appearance.h"
#include "design/DSAnimation.h"
#include "design/DSScaleFadeEffect.h"
#include "design/SymbolRegistry.h"
#include "platform/DesktopApplications.h"
#include "platform/NearbyShare.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QRegularExpression>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>

namespace {

using Layout = AppWheelPanelLayout;

constexpr int kExpandDelayMs = 120;
constexpr int kCollapseAfterPlusMs = 300;
constexpr int kCollapseAfterPanelMs = 220;

// A fade of `ms` that calls `step` with 0 → 1, owned by `owner`.
void animate(QObject* owner, int ms, const QEasingCurve& curve, std::function<void(qreal)> step, std::function<void()> done = {}) {
  auto* animation = new QVariantAnimation(owner);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(ms);
  animation->setEasingCurve(curve);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [step](const QVariant& v) { step(v.toReal()); });
  if (done) QObject::connect(animation, &QVariantAnimation::finished, owner, done);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Names compared as a file manager lists them: letters without regard to case, runs of digits
// by their value ("Viewer 2" before "viewer 10").
bool naturalLess(const QString& a, const QString& b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      qsizetype ei = i;
      qsizetype ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      const QString na = a.mid(i, ei - i).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
      const QString nb = b.mid(j, ej - j).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (const int c = na.compare(nb); c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const QCollator& collator = [] () -> const QCollator& {
      static const QCollator c = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
      }();
      return c;
    }();
    if (const int c = collator.compare(QString(a[i]), QString(b[j])); c != 0) return c < 0;
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

constexpr qreal kEntranceFromScale = 0.94;
constexpr int kEntranceSpringMs = 340;

QEasingCurve panelInCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.18, 0.9), QPointF(0.22, 1.0), QPointF(1, 1));
  return curve;
}

}  // namespace

// The short line from the photo's cell to the card.
class NativeAppWheelOverlay::Connector : public QWidget {
 public:
  explicit Connector(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  qreal alpha = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (alpha <= 0 || height() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha);
    QPainterPath line;
    line.addRoundedRect(QRectF(rect()), 1, 1);
    p.fillPath(line, QColor::fromRgbF(1, 1, 1, 0.34f));
  }
};

NativeAppWheelOverlay::NativeAppWheelOverlay(QWidget* parent)
    : QWidget(parent),
      panel_(new AppWheelActionPanel(parent ? parent : this)),
      veil_(new WheelFocusVeil(this)),
      connectorView_(new Connector(this)),
      panelFade_(new DSScaleFadeEffect(panel_)) {
  // Clicks beside the card go to the grid below; the card is a sibling that takes its own.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  panel_->setGraphicsEffect(panelFade_);
  // The veil blurs what lies below it, kept up to date while it shows.
  veil_->setSnapshotSource([this](qreal scale) { return snapshotBelow(scale); });
  // A change of the desktop's appearance while the wheel shows re-themes it, the veil fading
  // to its new strength.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    if (!shown_) return;
    const AppWheelTheme theme = AppWheelTheme::system();
    panel_->applyTheme(theme);
    veil_->apply(theme, true);
  });
  panel_->resize(int(kPanelWidth), int(Layout::kExpandedHeight));
  panel_->hide();
  hide();
  expandTimer_.setSingleShot(true);
  collapseTimer_.setSingleShot(true);
  connect(&expandTimer_, &QTimer::timeout, this, [this] {
    if (shown_ && !panel_->isExpanded()) panel_->setExpanded(true, !placesBelow_, true);
  });
  connect(&collapseTimer_, &QTimer::timeout, this, [this] {
    if (!shown_ || !panel_->isExpanded()) return;
    if (!onCard(mapFromGlobal(QCursor::pos()))) panel_->setExpanded(false, !placesBelow_, true);
  });

  QPointer<NativeAppWheelOverlay> self(this);
  panel_->onPlusHover = [self](bool hovering) {
    if (self) self->plusHoverChanged(hovering);
  };
  panel_->onPlusClick = [self] {
    if (self && self->shown_) self->panel_->setExpanded(!self->panel_->isExpanded(), !self->placesBelow_, true);
  };
  panel_->onPanelHover = [self](bool inside) {
    if (!self || !self->shown_) return;
    if (inside) {
      self->collapseTimer_.stop();
    } else {
      self->scheduleCollapse(kCollapseAfterPanelMs);
    }
  };
  panel_->onAction = [self](AppWheelActionPanel::Action action) {
    if (!self) return;
    switch (action) {
      case AppWheelActionPanel::Action::airDrop:
        self->airDropAction();
        break;
      case AppWheelActionPanel::Action::finder:
        self->revealAction();
        break;
      case AppWheelActionPanel::Action::otherApps:
        self->presentMoreMenu();
        break;
      case AppWheelActionPanel::Action::copyPath:
        self->copyPathAction();
        break;
    }
  };
}

NativeAppWheelOverlay::~NativeAppWheelOverlay() {
  removeMonitors();
  if (panel_->parent() != this) delete panel_;
}

NativeAppWheelOverlay::Placement NativeAppWheelOverlay::place(const QRectF& anchor, const QSizeF& area) {
  Placement result;
  const qreal x = std::min(std::max(anchor.center().x() - kPanelWidth / 2, kMargin), std::max(area.width() - kPanelWidth - kMargin, kMargin));
  qreal bandTop = anchor.bottom() + kGap;
  result.below = bandTop + Layout::kExpandedHeight <= area.height() - kMargin;
  qreal y = bandTop;
  if (!result.below) {
    bandTop = std::max(anchor.top() - kGap - Layout::kCollapsedHeight, kMargin);
    y = bandTop + Layout::kCollapsedHeight - Layout::kExpandedHeight;
  }
  result.panel = QRectF(x, y, kPanelWidth, Layout::kExpandedHeight);
  const qreal lineX = anchor.center().x() - 1;
  if (result.below) {
    const qreal top = anchor.bottom() + 2;
    result.connector = QRectF(lineX, top, 2, std::max(bandTop - top - 2, 0.0));
  } else {
    const qreal top = bandTop + Layout::kCollapsedHeight + 2;
    result.connector = QRectF(lineX, top, 2, std::max(anchor.top() - top - 2, 0.0));
  }
  return result;
}

void NativeAppWheelOverlay::present(const QRectF& anchor, const Photo& photo, const std::vector<NativeLauncherApp>& apps) {
  if (apps.empty()) return;
  if (rect().isEmpty() && parentWidget()) setGeometry(parentWidget()->rect());
  const bool switching = shown_ && photo_.has_value();
  photo_ = photo;
  apps_ = apps;
  token_ = QUuid::createUuid();
  shown_ = true;

  const AppWheelTheme theme = AppWheelTheme::system();
  panel_->applyTheme(theme);
  veil_->apply(theme, false);
  QPointer<NativeAppWheelOverlay> self(this);
  panel_->configure(apps, photo.fileName, [self](const NativeLauncherApp& app) {
    if (!self || !self->photo_) return;
    if (self->onLaunch) self->onLaunch(app, *self->photo_);
    self->dismiss(true);
  });

  veil_->setGeometry(rect());
  veil_->setHoleRect(anchor.adjusted(-kHoleGrowth, -kHoleGrowth, kHoleGrowth, kHoleGrowth));
  const Placement placement = place(anchor, size());
  placesBelow_ = placement.below;
  panel_->setGeometry(placement.panel.translated(pos()).toRect());
  panel_->setExpanded(false, !placesBelow_, false);
  connectorView_->setGeometry(placement.connector.toAlignedRect());
  show();
  raise();
  panel_->show();
  panel_->raise();
  veil_->show();
  connectorView_->show();

  if (switching) {
    panel_->prepareForSwitch();
    veil_->setAlpha(veil_->targetAlpha());
    connectorView_->alpha = 1;
    connectorView_->update();
    animate(this, 100, QEasingCurve::OutCubic, [self](qreal t) {
      if (self) self->panelFade_->setOpacity(0.62 + 0.38 * t);
    });
  } else {
    panelFade_->setOpacity(0);
    panelFade_->setScale(kEntranceFromScale);
    veil_->setAlpha(0);
    connectorView_->alpha = 0;
    const qreal veilTarget = veil_->targetAlpha();
    // The card springs up from 0.94 while it fades in.
    animate(this, kEntranceSpringMs, QEasingCurve::Linear, [self](qreal t) {
      if (self) self->panelFade_->setScale(entranceScaleAt(t * kEntranceSpringMs / 1000.0));
    });
    animate(this, 180, panelInCurve(), [self, veilTarget](qreal t) {
      if (!self) return;
      self->panelFade_->setOpacity(t);
      self->veil_->setAlpha(veilTarget * t);
      self->connectorView_->alpha = t;
      self->connectorView_->update();
    });
    panel_->animateEntrance();
  }
  removeMonitors();
  installMonitors();
}

qreal NativeAppWheelOverlay::panelScale() const { return panelFade_->scale(); }

qreal NativeAppWheelOverlay::entranceScaleAt(qreal seconds) {
  // Stiffness 300, damping 19, mass 1: a period of 2π/√300 s and a damping fraction of 19/(2√300).
  const qreal omega = std::sqrt(300.0);
  const qreal response = 2 * M_PI / omega;
  const qreal fraction = 19 / (2 * omega);
  if (seconds >= kEntranceSpringMs / 1000.0) return 1;
  return kEntranceFromScale + (1 - kEntranceFromScale) * DSAnimation::springPosition(response, fraction, seconds);
}

QImage NativeAppWheelOverlay::snapshotBelow(qreal scale) const {
  QWidget* below = parentWidget();
  if (!below || size().isEmpty()) return {};
  // Never while something below is being painted (a snapshot of the window can run the event
  // loop): a second painter on a widget that is painting breaks it.
  for (QObject* child : below->children()) {
    if (child == this) break;
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && (widget->paintingActive() || (widget->isVisible() && widget->window()->paintingActive()))) return {};
  }
  QImage image((QSizeF(size()) * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(below->palette().window().color());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(scale, scale);
  // The siblings under the overlay, bottom first, each grabbed as itself; never the overlay
  // or its card.
  for (QObject* child : below->children()) {
    if (child == this) break;
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget == panel_ || widget->isWindow() || !widget->isVisible()) continue;
    const QRect area = widget->geometry().intersected(geometry());
    if (area.isEmpty()) continue;
    painter.drawPixmap(QRectF(area.topLeft() - pos(), area.size()), widget->grab(area.translated(-widget->pos())),
                       QRectF());
  }
  return image;
}

std::optional<NativeAppWheelOverlay::Photo> NativeAppWheelOverlay::presentedPhoto() const {
  if (!shown_) return std::nullopt;
  return photo_;
}

std::optional<QString> NativeAppWheelOverlay::presentedStackID() const {
  if (!shown_ || !photo_) return std::nullopt;
  return photo_->id;
}

void NativeAppWheelOverlay::dismiss(bool animated) {
  if (!shown_) return;
  const QUuid token = token_;
  removeMonitors();
  expandTimer_.stop();
  collapseTimer_.stop();
  if (!animated) {
    finishDismiss(token);
    return;
  }
  QPointer<NativeAppWheelOverlay> self(this);
  const QPoint from = panel_->pos();
  const int away = placesBelow_ ? 5 : -5;
  const qreal veilFrom = veil_->alpha();
  const qreal panelFrom = panelFade_->opacity();
  animate(
      this, 150, QEasingCurve::InQuad,
      [self, from, away, veilFrom, panelFrom](qreal t) {
        if (!self) return;
        self->panelFade_->setOpacity(panelFrom * (1 - t));
        self->veil_->setAlpha(veilFrom * (1 - t));
        self->panel_->move(from + QPoint(0, qRound(away * t)));
      },
      [self, token] {
        if (self) self->finishDismiss(token);
      });
}

void NativeAppWheelOverlay::finishDismiss(QUuid token) {
  // A presentation that came during the fade has the wheel now.
  if (token != token_) return;
  shown_ = false;
  hide();
  panel_->hide();
  veil_->setAlpha(0);
  connectorView_->alpha = 0;
  panel_->setExpanded(false, panel_->growsUp(), false);
  photo_.reset();
  if (moreMenu_) moreMenu_->close();
  moreMenu_ = nullptr;
}

bool NativeAppWheelOverlay::onCard(const QPointF& point) const {
  // The card is the overlay's sibling, not its child: map through the screen.
  const QPointF inPanel = panel_->mapFromGlobal(mapToGlobal(point));
  return panel_->isVisible() && panel_->hitFrame().contains(inPanel);
}

void NativeAppWheelOverlay::plusHoverChanged(bool hovering) {
  if (!shown_) return;
  if (!hovering) {
    expandTimer_.stop();
    scheduleCollapse(kCollapseAfterPlusMs);
    return;
  }
  collapseTimer_.stop();
  expandTimer_.stop();
  if (panel_->isExpanded()) return;
  expandTimer_.start(kExpandDelayMs);
}

void NativeAppWheelOverlay::scheduleCollapse(int milliseconds) {
  if (!panel_->isExpanded()) return;
  collapseTimer_.start(milliseconds);
}

void NativeAppWheelOverlay::installMonitors() {
  if (monitoring_) return;
  qApp->installEventFilter(this);
  // Escape closes the wheel, the layer over its page, and nothing under it.
  escapeKey_ = KeyRouter::add({.scope = this, .kind = KeyRouter::Kind::layer, .handler = [this](QKeyEvent& event) {
                                 if (!shown_ || event.key() != Qt::Key_Escape) return KeyRouter::Outcome::pass;
                                 dismiss(true);
                                 return KeyRouter::Outcome::taken;
                               }});
  monitoring_ = true;
}

void NativeAppWheelOverlay::removeMonitors() {
  if (!monitoring_) return;
  qApp->removeEventFilter(this);
  KeyRouter::remove(escapeKey_);
  monitoring_ = false;
}

bool NativeAppWheelOverlay::eventFilter(QObject* watched, QEvent* event) {
  // Each event once, where it enters our own window: a click or a scroll meant for another
  // window (the settings, a sheet) is none of the wheel's business.
  auto* target = qobject_cast<QWindow*>(watched);
  if (!shown_ || !target || !window() || target != window()->windowHandle()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (moreMenu_) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The click also goes on to what it lands on.
      if (!onCard(mapFromGlobal(mouse->globalPosition()))) dismiss(true);
      break;
    }
    case QEvent::Wheel:
      if (!onCard(mapFromGlobal(static_cast<QWheelEvent*>(event)->globalPosition()))) {
        dismiss(true);
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void NativeAppWheelOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  veil_->setGeometry(rect());
}

void NativeAppWheelOverlay::feedback(Feedback kind, const QString& text) {
  if (onFeedback) onFeedback(kind, text);
}

void NativeAppWheelOverlay::revealAction() {
  if (!photo_) return;
  const Photo photo = *photo_;
  dismiss(true);
  if (onReveal) onReveal(photo);
}

void NativeAppWheelOverlay::copyPathAction() {
  if (!photo_) return;
  QGuiApplication::clipboard()->setText(photo_->filePath);
  dismiss(true);
  feedback(Feedback::success, QStringLiteral("已复制文件路径。"));
}

void NativeAppWheelOverlay::airDropAction() {
  if (!photo_) return;
  if (!NearbyShare::command(photo_->filePath)) {
    feedback(Feedback::warning, QStringLiteral("没有找到 KDE Connect 或蓝牙发送工具，无法发送到附近设备。"));
    return;
  }
  const QString path = photo_->filePath;
  dismiss(true);
  QTimer::singleShot(0, this, [path] { NearbyShare::send(path); });
}

void NativeAppWheelOverlay::openDefaultAction() {
  if (!photo_) return;
  const QString path = photo_->filePath;
  const std::optional<DesktopApplications::Application> app = DesktopApplications::defaultFor(path);
  dismiss(true);
  if (!app) {
    feedback(Feedback::warning, QStringLiteral("没有找到可以打开这张照片的默认应用。"));
    return;
  }
  // Found but not started: why, in the words of the open-with failure.
  if (const std::optional<QString> error = DesktopApplications::open(app->desktopFile, path)) {
    feedback(Feedback::warning, QStringLiteral("无法用 ") + app->name + QStringLiteral(" 打开这张照片：") + *error);
  }
}

void NativeAppWheelOverlay::openWithAction(const QString& application, const QString& name) {
  if (!photo_ || application.isEmpty()) return;
  const QString path = photo_->filePath;
  dismiss(true);
  if (const std::optional<QString> error = DesktopApplications::open(application, path)) {
    feedback(Feedback::warning, QStringLiteral("无法用 ") + name + QStringLiteral(" 打开这张照片：") + *error);
  }
}

std::vector<DesktopApplications::Application> NativeAppWheelOverlay::compatibleApplications() const {
  std::vector<DesktopApplications::Application> apps;
  if (!photo_) return apps;
  QStringList tiles;
  for (const NativeLauncherApp& app : apps_) tiles << app.resolvedBundlePath();
  for (DesktopApplications::Application& app : DesktopApplications::forFile(photo_->filePath)) {
    if (tiles.contains(NativeLauncherApp::standardizedPath(app.desktopFile))) continue;
    if (!app.desktopFile.isEmpty() && !QFileInfo::exists(app.desktopFile)) continue;
    apps.push_back(std::move(app));
  }
  // The file manager's order: case-insensitive, numbers by value.
  std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return naturalLess(a.name, b.name); });
  if (apps.size() > size_t(kMaxOtherApps)) apps.resize(kMaxOtherApps);
  return apps;
}

std::vector<QString> NativeAppWheelOverlay::otherApplications() const {
  std::vector<QString> names;
  for (const DesktopApplications::Application& app : compatibleApplications()) names.push_back(app.name);
  return names;
}

void NativeAppWheelOverlay::presentMoreMenu() {
  if (!photo_) return;
  auto* menu = new QMenu(QStringLiteral("更多操作"), this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto icon = [](const char* symbol) { return QIcon(SymbolRegistry::pixmap(QString::fromLatin1(symbol), 16, DS::System::label.current())); };
  menu->addAction(icon("arrow.up.forward.app"), QStringLiteral("用默认应用打开"), this, [this] { openDefaultAction(); });
  QMenu* others = menu->addMenu(icon("square.grid.2x2"), QStringLiteral("在其他应用中打开"));
  others->setTitle(QStringLiteral("在其他应用中打开"));
  const std::vector<DesktopApplications::Application> compatible = compatibleApplications();
  for (const DesktopApplications::Application& app : compatible) {
    const QString entry = app.desktopFile.isEmpty() ? app.id : app.desktopFile;
    const QString name = app.name;
    const QIcon appIcon = LauncherAppIcon::named(app.icon).value_or(LauncherAppIcon::generic());
    others->addAction(appIcon, name, this, [this, entry, name] { openWithAction(entry, name); });
  }
  if (compatible.empty()) others->addAction(QStringLiteral("没有找到其他兼容应用"))->setEnabled(false);
  menu->addSeparator();
  QAction* share =
      menu->addAction(icon("square.and.arrow.up"), QStringLiteral("发送到附近设备"), this, [this] { airDropAction(); });
  if (!NearbyShare::command(photo_->filePath)) {
    share->setText(QStringLiteral("发送到附近设备（未找到 KDE Connect 或蓝牙）"));
    share->setEnabled(false);
  }
  menu->addAction(icon("folder"), QStringLiteral("在文件管理器中显示"), this, [this] { revealAction(); });
  menu->addAction(icon("doc.on.doc"), QStringLiteral("复制文件路径"), this, [this] { copyPathAction(); });
  moreMenu_ = menu;
  const QRectF other = panel_->actionRect(AppWheelActionPanel::Action::otherApps);
  menu->popup(panel_->mapToGlobal(QPointF(other.center().x() - 14, other.bottom() + 4).toPoint()));
}
