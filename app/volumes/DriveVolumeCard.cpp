#include "volumes/DriveVolumeCard.h"

#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSActivitySpinner.h"
#include "design/DSDisabledReason.h"
#include "design/DSInk.h"
#include "design/DSPillButton.h"
#include "design/DSScaleFadeEffect.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DriveFormat.h"
#include "volumes/DrivePaint.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kInset = 16;
constexpr qreal kTile = 58;
constexpr qreal kActionWidth = 105;
constexpr qreal kRowGap = 8;
constexpr qreal kTitleRow = 20;
constexpr qreal kTextRow = 14;

QFont titleFont() { return DS::Font::system(15, QFont::DemiBold); }
QFont smallFont() { return DS::Font::system(9.5, QFont::Medium); }
QFont statFont() { return DS::Font::system(10.5, QFont::Medium); }

// The role pull-down: named "硬盘用途" for assistive technology, its value the role in force.
class RoleMenuButton : public QToolButton, public DSAccessibleItemSource {
 public:
  explicit RoleMenuButton(QWidget* parent) : QToolButton(parent) { DSAccessibleItems::install(); }
  void setRoleTitle(const QString& title) { title_ = title; }
  std::optional<DSAccessibleItem> accessibleSelf() const override {
    DSAccessibleItem self;
    self.name = QStringLiteral("硬盘用途");
    self.value = title_;
    self.role = QAccessible::ButtonMenu;
    self.enabled = isEnabled();
    self.press = [button = const_cast<RoleMenuButton*>(this)] { button->showMenu(); };
    return self;
  }

 private:
  QString title_;
};

}  // namespace

DriveVolumeCard::DriveVolumeCard(Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      callbacks_(std::move(callbacks)),
      hover_(new DSSpringValue(DSAnimation::spring(0.3, 0.84), [this] { effect_->setScale(drawnScale()); }, this)),
      used_(new DSSpringValue(DSAnimation::easeOut(0.55), [this] { update(); }, this)),
      effect_(new DSScaleFadeEffect(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  // The whole card, its menu, texts and buttons included, dims and grows as one.
  setGraphicsEffect(effect_);
  roleMenu_ = new RoleMenuButton(this);
  roleMenu_->setAutoRaise(true);
  roleMenu_->setPopupMode(QToolButton::InstantPopup);
  roleMenu_->setFocusPolicy(Qt::NoFocus);
  roleMenu_->setFont(DS::Font::system(11, QFont::Medium));
  auto* menu = new QMenu(roleMenu_);
  for (const DriveRole role : DriveRoles::allCases) {
    QAction* action = menu->addAction(DriveRoles::title(role));
    action->setCheckable(true);
    action->setData(DriveRoles::rawValue(role));
    connect(action, &QAction::triggered, this, [this, role] {
      if (callbacks_.onRoleChange) callbacks_.onRoleChange(role);
    });
  }
  roleMenu_->setMenu(menu);
  roleLabel_ = new QLabel(this);
  DSInk::set(roleLabel_, DS::System::secondaryLabel);
  roleLabel_->setFont(statFont());
  roleLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  scan_ = DSPillButton::primary(QString(), this, 24);
  stop_ = DSPillButton::secondary(QStringLiteral("停止扫描"), this, 24);
  stop_->setTint(DS::Color::danger);
  eject_ = DSPillButton::secondary(QStringLiteral("安全推出"), this, 24);
  eject_->setBorderless(true);
  ejecting_ = new DSActivitySpinner(12, DrivePaint::color(DS::System::secondaryLabel), this);
  ejecting_->hide();
  connect(scan_, &QPushButton::clicked, this, [this] {
    if (callbacks_.onScan) callbacks_.onScan();
  });
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (callbacks_.onStop) callbacks_.onStop();
  });
  connect(eject_, &QPushButton::clicked, this, [this] {
    if (callbacks_.onEject) callbacks_.onEject();
  });
}

void DriveVolumeCard::setInputs(const Inputs& inputs) {
  const bool first = !shown_;
  shown_ = true;
  inputs_ = inputs;
  // The capacity bar eases to a new share; the first one shows at once.
  if (first || inputs_.volume.usedRatio() != used_->target()) used_->setTarget(inputs_.volume.usedRatio(), !first);
  effect_->setOpacity(drawnOpacity());
  const DriveVolume& v = inputs_.volume;
  const DriveRole inForce = v.roleInForce();
  roleMenu_->setVisible(roleMenuShown());
  roleMenu_->setEnabled(!inputs_.roleEditDisabled);
  roleMenu_->setText(inputs_.savingRole ? QStringLiteral("保存中…") : DriveRoles::title(inForce));
  static_cast<RoleMenuButton*>(roleMenu_)->setRoleTitle(DriveRoles::title(inForce));
  for (QAction* action : roleMenu_->menu()->actions()) {
    action->setChecked(action->data().toString() == DriveRoles::rawValue(inForce));
  }
  const QString text = roleText();
  roleLabel_->setVisible(!roleMenuShown() && !text.isEmpty());
  roleLabel_->setText(text);
  roleLabel_->setToolTip(v.isConnected() && !v.isSavedRole() ? QStringLiteral("需识别唯一的卷 UUID 才能保存硬盘用途。")
                                                            : QString());
  scan_->setText(scanButtonText());
  scan_->setVisible(scanButtonShown());
  stop_->setVisible(stopButtonShown());
  // While the eject runs a spinner stands in the button's place.
  eject_->setVisible(ejectShown() && !inputs_.ejecting);
  DSDisabledReason::apply(*eject_, ejectEnabled() ? QString() : QStringLiteral("扫描这块盘时不能推出，停止或等扫描结束后再推出"));
  ejecting_->setInk(DrivePaint::color(DS::System::secondaryLabel));
  ejecting_->setVisible(ejectShown() && inputs_.ejecting);
  setFixedHeight(contentHeight());
  relayout();
  update();
}

QString DriveVolumeCard::scanButtonText() const {
  return inputs_.volume.indexedPhotos < 1 ? QStringLiteral("扫描这块盘") : QStringLiteral("重新扫描");
}

bool DriveVolumeCard::roleMenuShown() const { return inputs_.volume.roleEditable.value_or(false); }

QString DriveVolumeCard::roleText() const {
  const DriveVolume& v = inputs_.volume;
  if (roleMenuShown()) return DriveRoles::title(v.roleInForce());
  if (v.isSavedRole()) return DriveRoles::title(v.roleInForce());
  if (!v.isConnected()) return {};
  return QStringLiteral("用途不可设置");
}

bool DriveVolumeCard::scanButtonShown() const { return inputs_.volume.isConnected() && !inputs_.scanning; }
bool DriveVolumeCard::stopButtonShown() const { return inputs_.volume.isConnected() && inputs_.scanning; }
bool DriveVolumeCard::ejectShown() const { return inputs_.volume.isConnected() && inputs_.volume.ejectable; }
bool DriveVolumeCard::ejectEnabled() const { return !inputs_.scanning && !inputs_.ejecting; }

QString DriveVolumeCard::percentText(double progress) {
  return QString::number(static_cast<qint64>(std::round(progress))) + QLatin1Char('%');
}

int DriveVolumeCard::contentHeight() const {
  const DriveVolume& v = inputs_.volume;
  qreal h = kTitleRow + kRowGap + kTextRow;
  if (!v.isSavedRole()) {
    h += kRowGap + kTextRow;
    if (!v.lastIndexed.isEmpty()) h += kRowGap + kTextRow;
  }
  if (inputs_.scanning) h += kRowGap + kTextRow;
  qreal actions = -7;
  for (QWidget* w : {static_cast<QWidget*>(roleMenu_), static_cast<QWidget*>(roleLabel_), static_cast<QWidget*>(stop_),
                     static_cast<QWidget*>(scan_), static_cast<QWidget*>(eject_)}) {
    if (w->isVisibleTo(this)) actions += (w == roleLabel_ ? 20 : w->sizeHint().height()) + 7;
  }
  if (ejecting_->isVisibleTo(this)) actions += 24 + 7;
  return static_cast<int>(std::ceil(kInset * 2 + std::max({h, kTile + 30, actions + 4})));
}

QSize DriveVolumeCard::sizeHint() const { return {760, contentHeight()}; }

void DriveVolumeCard::resizeEvent(QResizeEvent*) { relayout(); }

void DriveVolumeCard::relayout() {
  const qreal x = width() - kInset - kActionWidth;
  qreal y = kInset;
  auto place = [&](QWidget* w) {
    if (!w->isVisibleTo(this)) return;
    const QSize size = w->sizeHint();
    const int wWidth = std::min(static_cast<int>(kActionWidth), size.width());
    w->setGeometry(static_cast<int>(x + kActionWidth - wWidth), static_cast<int>(y), wWidth, size.height());
    y += size.height() + 7;
  };
  place(roleMenu_);
  if (roleLabel_->isVisibleTo(this)) {
    roleLabel_->setGeometry(static_cast<int>(x), static_cast<int>(y), static_cast<int>(kActionWidth), 20);
    y += 27;
  }
  place(stop_);
  place(scan_);
  if (ejecting_->isVisibleTo(this)) {
    const QSize size = ejecting_->sizeHint();
    ejecting_->setGeometry(static_cast<int>(x + kActionWidth - size.width() - 8), static_cast<int>(y + 4), size.width(),
                           size.height());
  }
  place(eject_);
}

double DriveVolumeCard::shownUsedRatio() const { return used_->value(); }
qreal DriveVolumeCard::drawnOpacity() const { return inputs_.volume.isConnected() ? 1.0 : 0.72; }
qreal DriveVolumeCard::drawnScale() const { return 1 + 0.005 * hover_->value(); }

void DriveVolumeCard::enterEvent(QEnterEvent*) {
  hovering_ = true;
  hover_->setTarget(1);
  update();
}

void DriveVolumeCard::leaveEvent(QEvent*) {
  hovering_ = false;
  hover_->setTarget(0);
  update();
}

void DriveVolumeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const DriveVolume& v = inputs_.volume;
  const bool connected = v.isConnected();
  const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -5);
  const DSSurface surface = DSSurface::card(DS::Radius::card, hovering_);
  surface.paintBackground(p, card);

  const auto [primary, secondary, tertiary, orange] = DrivePaint::ink();

  // Icon tile.
  const QRectF tile(kInset, kInset, kTile, kTile);
  QColor tileFill = primary;
  tileFill.setAlphaF(connected ? 0.055 : 0.03);
  p.setPen(Qt::NoPen);
  p.setBrush(tileFill);
  p.drawRoundedRect(tile, 13, 13);
  SymbolRegistry::paint(p, QRectF(tile.center() - QPointF(12, 12), QSizeF(24, 24)),
                        connected ? QStringLiteral("externaldrive.fill") : QStringLiteral("externaldrive.badge.questionmark"),
                        connected ? primary : tertiary);

  const qreal left = tile.right() + 16;
  const qreal right = width() - kInset - kActionWidth - 16;
  const qreal columnWidth = std::max<qreal>(40, right - left);
  qreal y = kInset;

  // Title row: name, status dot and text, subtitle.
  {
    const QRectF row(left, y, columnWidth, kTitleRow);
    qreal x = left;
    x += DrivePaint::line(p, QRectF(x, y, columnWidth * 0.55, kTitleRow), titleFont(), primary, v.name) + 8;
    QColor dot = connected ? DrivePaint::color(DS::Color::success) : secondary;
    if (!connected) dot.setAlphaF(dot.alphaF() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(x, row.center().y() - 3, 6, 6));
    x += 6 + 8;
    x += DrivePaint::line(p, QRectF(x, y, 60, kTitleRow), smallFont(), secondary,
                          connected ? QStringLiteral("已连接") : QStringLiteral("未连接")) +
         8;
    DrivePaint::line(p, QRectF(x, y, std::max<qreal>(0, row.right() - x), kTitleRow), smallFont(), tertiary,
                     v.subtitle());
    y += kTitleRow + kRowGap;
  }

  // Capacity row, or the note of a volume that is away.
  if (connected) {
    const QFont font = DS::Font::system(10, QFont::Medium);
    const QString used = QStringLiteral("已用 %1 / %2").arg(DriveFormat::bytes(v.usedBytes), DriveFormat::bytes(v.totalBytes));
    const QString free = QStringLiteral("剩 %1").arg(DriveFormat::bytes(v.freeBytes));
    const qreal freeWidth = DrivePaint::width(font, free);
    const qreal usedWidth = DrivePaint::width(font, used);
    const qreal barWidth = std::max<qreal>(20, columnWidth - usedWidth - freeWidth - 16);
    const QRectF track(left, y + kTextRow / 2 - 3, barWidth, 6);
    QColor trackFill = primary;
    trackFill.setAlphaF(0.07);
    p.setBrush(trackFill);
    p.drawRoundedRect(track, 3, 3);
    const double ratio = v.usedRatio();
    const QRectF usedPart(track.left(), track.top(), std::max(track.width() * shownUsedRatio(), 4.0), 6);
    QLinearGradient gradient(usedPart.topLeft(), usedPart.topRight());
    QColor from = ratio > 0.9 ? DrivePaint::color(DS::Color::danger) : orange;
    from.setAlphaF(ratio > 0.9 ? 0.8 : 0.85);
    QColor to = orange;
    if (ratio <= 0.9) to.setAlphaF(0.55);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.setBrush(gradient);
    p.drawRoundedRect(usedPart, 3, 3);
    qreal x = track.right() + 8;
    x += DrivePaint::line(p, QRectF(x, y, usedWidth + 1, kTextRow), font, secondary, used) + 8;
    QColor freeColor = secondary;
    if (v.freeRatio() < 0.1) {
      freeColor = orange;
    } else {
      freeColor.setAlphaF(freeColor.alphaF() * 0.55 / 0.5);
    }
    DrivePaint::line(p, QRectF(x, y, freeWidth + 1, kTextRow), font, freeColor, free);
  } else {
    DrivePaint::line(p, QRectF(left, y, columnWidth, kTextRow), DS::Font::system(10.5), secondary,
                     v.isSavedRole() ? QStringLiteral("接入对应外接盘后可更改用途。") : QStringLiteral("历史索引按挂载路径保留。"));
  }
  y += kTextRow + kRowGap;

  // Statistics and the last index.
  if (!v.isSavedRole()) {
    struct Stat {
      const char* symbol;
      QString text;
    };
    std::vector<Stat> stats{{"photo.on.rectangle", DriveFormat::grouped(v.indexedPhotos) + QStringLiteral(" 张路径索引")},
                            {"fingerprint", DriveFormat::grouped(v.uniqueGroups) + QStringLiteral(" 组内容哈希")}};
    if (v.protectedGroups >= 1) {
      stats.push_back({"checkmark.shield", DriveFormat::grouped(v.protectedGroups) + QStringLiteral(" 组匹配本机索引")});
    }
    qreal x = left;
    for (const Stat& s : stats) {
      SymbolRegistry::paint(p, QRectF(x, y + 1, 12, 12), QString::fromLatin1(s.symbol), secondary);
      x += 16;
      x += DrivePaint::line(p, QRectF(x, y, std::max<qreal>(0, left + columnWidth - x), kTextRow), statFont(), secondary,
                            s.text) +
           14;
    }
    y += kTextRow + kRowGap;
    if (!v.lastIndexed.isEmpty()) {
      DrivePaint::line(p, QRectF(left, y, columnWidth, kTextRow), statFont(), secondary,
                       QStringLiteral("上次索引 ") + DriveFormat::date(v.lastIndexed));
      y += kTextRow + kRowGap;
    }
  }

  // A running scan's progress.
  if (inputs_.scanning) {
    const qreal barWidth = std::min<qreal>(300, columnWidth) - 34 - 9;
    const QRectF track(left, y + kTextRow / 2 - 2, barWidth, 4);
    QColor trackFill = primary;
    trackFill.setAlphaF(0.08);
    p.setBrush(trackFill);
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(orange);
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * std::max(inputs_.scanProgress / 100, 0.02), 4)), 2, 2);
    DrivePaint::line(p, QRectF(track.right() + 9, y, 34, kTextRow), DS::Font::system(10, QFont::DemiBold), secondary,
                     percentText(inputs_.scanProgress), Qt::ElideNone, Qt::AlignRight);
  }
  surface.paintOverlay(p, card);
}
