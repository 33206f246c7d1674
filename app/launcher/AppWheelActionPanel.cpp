#include "AppWheelActionPanel.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kTile = 48;
constexpr int kMaxTiles = 6;
constexpr int kActionBase = 100;

struct ActionItem {
  AppWheelActionPanel::Action action;
  const char* title;
};
constexpr ActionItem kActions[] = {
    {AppWheelActionPanel::Action::finder, "文件管理器"},
    {AppWheelActionPanel::Action::copyPath, "复制路径"},
    {AppWheelActionPanel::Action::airDrop, "AirDrop"},
    {AppWheelActionPanel::Action::otherApps, "其他应用"},
};

}  // namespace

AppWheelActionPanel::AppWheelActionPanel(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setMouseTracking(true);
  // Keyboard use belongs to the grid below; the panel is for the pointer.
  setFocusPolicy(Qt::NoFocus);
}

void AppWheelActionPanel::configure(const std::vector<NativeLauncherApp>& apps, const QString& fileName, bool dark) {
  apps_.assign(apps.begin(), apps.begin() + std::min<size_t>(apps.size(), kMaxTiles));
  fileName_ = fileName;
  dark_ = dark;
  hovered_ = -1;
  update();
}

QRect AppWheelActionPanel::tileRect(int index) const {
  const int n = int(apps_.size());
  if (index < 0 || index >= n) return {};
  const int step = kTile + 6;
  const int left = (kWidth - (n * step - 6)) / 2;
  return QRect(left + index * step, 22, kTile, kTile);
}

QRect AppWheelActionPanel::actionRect(Action action) const {
  const int width = (kWidth - 24 - 3 * 6) / 4;
  return QRect(12 + int(action) * (width + 6), kBandHeight + 8, width, 32);
}

int AppWheelActionPanel::itemAt(QPoint point) const {
  for (int i = 0; i < int(apps_.size()); ++i) {
    if (tileRect(i).adjusted(-3, -3, 3, 3).contains(point)) return i;
  }
  for (const ActionItem& item : kActions) {
    if (actionRect(item.action).contains(point)) return kActionBase + int(item.action);
  }
  return -1;
}

void AppWheelActionPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor surface = dark_ ? QColor(30, 30, 34, 238) : QColor(250, 250, 252, 242);
  const QColor text = dark_ ? QColor(245, 245, 247) : QColor(28, 28, 30);
  const QColor faint = dark_ ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 18);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  p.fillPath(shape, surface);
  p.setPen(QPen(dark_ ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
  p.drawPath(shape);

  QFont small = font();
  small.setPixelSize(10);
  for (int i = 0; i < int(apps_.size()); ++i) {
    const NativeLauncherApp& app = apps_[i];
    QRectF tile = tileRect(i);
    if (hovered_ == i) tile.adjust(-1.5, -1.5, 1.5, 1.5);
    const QString iconName = app.iconName();
    const QIcon icon = iconName.startsWith('/') ? QIcon(iconName) : QIcon::fromTheme(iconName);
    if (!iconName.isEmpty() && !icon.isNull()) {
      icon.paint(&p, tile.toRect());
    } else {
      // No icon: the abbreviation on the application's colour.
      QPainterPath badge;
      badge.addRoundedRect(tile, 12, 12);
      p.fillPath(badge, app.color());
      QFont bold = font();
      bold.setPixelSize(16);
      bold.setBold(true);
      p.setFont(bold);
      p.setPen(Qt::white);
      p.drawText(tile, Qt::AlignCenter, app.abbr);
    }
    p.setFont(small);
    p.setPen(text);
    const QRectF label(tile.center().x() - 26, tileRect(i).bottom() + 4, 52, 14);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, p.fontMetrics().elidedText(app.name, Qt::ElideRight, 52));
  }

  p.fillRect(QRectF(12, kBandHeight, kWidth - 24, 1), faint);
  QFont actionFont = font();
  actionFont.setPixelSize(12);
  p.setFont(actionFont);
  for (const ActionItem& item : kActions) {
    const QRect r = actionRect(item.action);
    QPainterPath button;
    button.addRoundedRect(QRectF(r), 9, 9);
    p.fillPath(button, hovered_ == kActionBase + int(item.action) ? faint.lighter(180) : faint);
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter, QString::fromUtf8(item.title));
  }
}

void AppWheelActionPanel::mouseMoveEvent(QMouseEvent* event) {
  const int item = itemAt(event->position().toPoint());
  if (item != hovered_) {
    hovered_ = item;
    setCursor(item >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(item >= 0 && item < int(apps_.size()) ? apps_[item].name : QString());
    update();
  }
}

void AppWheelActionPanel::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

void AppWheelActionPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int item = itemAt(event->position().toPoint());
  if (item >= kActionBase) {
    emit actionRequested(Action(item - kActionBase));
  } else if (item >= 0) {
    emit launchRequested(apps_[item]);
  }
}
