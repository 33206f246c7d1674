#include "volumes/DriveRiskRow.h"

#include "design/DS.h"
#include "design/DSFolderPalette.h"
#include "design/DSPhotoFolderView.h"
#include "design/DSSpringValue.h"
#include "design/SymbolRegistry.h"
#include "platform/FileManager.h"
#include "volumes/DriveFormat.h"
#include "volumes/DrivePaint.h"

#include <QFileInfo>
#include <QPainter>
#include <QToolButton>

DriveRiskRow::DriveRiskRow(DriveFolderRisk folder, int index, QWidget* parent)
    : QWidget(parent),
      folder_(std::move(folder)),
      index_(index),
      hover_(new DSSpringValue(DSAnimation::easeOut(0.18), [this] { update(); }, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_Hover);
  illustration_ = new DSPhotoFolderView(folder_.samplePath.isEmpty() ? QStringList() : QStringList{folder_.samplePath},
                                        QSizeF(58, 46), this);
  illustration_->setInteractiveHover(false);
  illustration_->setFolderPalette(index_ == 1 ? DSFolderPalette(DSFolderPalette::AmberGlass)
                                              : DSFolderPalette::forSeed(folder_.path, false));
  open_ = new QToolButton(this);
  open_->setAutoRaise(true);
  open_->setFocusPolicy(Qt::NoFocus);
  open_->setToolTip(QStringLiteral("在文件管理器中打开这个文件夹"));
  open_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("arrow.up.right"), 10,
                                              DrivePaint::color(DS::System::label), devicePixelRatioF())));
  open_->setFixedSize(24, 24);
  connect(open_, &QToolButton::clicked, this, [this] {
    openFolder(folder_.path, this, [this](const QString& failure) { emit openFailed(failure); });
  });
}

bool DriveRiskRow::openFolder(const QString& path, const QObject* context, std::function<void(const QString&)> tell) {
  const QFileInfo info(path);
  if (!info.isAbsolute() || !info.isDir()) {
    if (tell) tell(QStringLiteral("这个文件夹已不在原处，无法打开。"));
    return false;
  }
  FileManager::openFolder(info.canonicalFilePath(), context, std::move(tell));
  return true;
}

void DriveRiskRow::resizeEvent(QResizeEvent*) {
  illustration_->setGeometry(16, kInsetV + 4, 58, 46);
  open_->move(width() - 16 - 24, (height() - 24) / 2);
}

qreal DriveRiskRow::hoverShown() const { return hover_->value(); }

void DriveRiskRow::enterEvent(QEnterEvent*) {
  hover_->setTarget(1);
  illustration_->setOpen(true);
  update();
}

void DriveRiskRow::leaveEvent(QEvent*) {
  hover_->setTarget(0);
  illustration_->setOpen(false);
  update();
}

void DriveRiskRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto [primary, secondary, tertiary, orange] = DrivePaint::ink();
  const qreal hover = hover_->value();
  if (hover > 0) {
    QColor fill = primary;
    fill.setAlphaF(0.028 * hover);
    p.fillRect(rect(), fill);
  }
  // Open button circle.
  QColor circle = primary;
  circle.setAlphaF(0.04 + 0.03 * hover);
  p.setPen(Qt::NoPen);
  p.setBrush(circle);
  p.drawEllipse(QRectF(open_->geometry()));

  const qreal sizeRight = width() - 16 - 24 - 13;
  const QRectF sizeBox(sizeRight - 72, 0, 72, height());
  DrivePaint::line(p, sizeBox, DS::Font::system(10.5, QFont::Medium), secondary, DriveFormat::bytes(folder_.bytes),
                   Qt::ElideNone, Qt::AlignRight);
  const QFont countFont = DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded);
  const QString count = DriveFormat::grouped(folder_.photos) + QStringLiteral(" 张");
  const qreal countWidth = DrivePaint::width(countFont, count);
  const QRectF countBox(sizeBox.left() - 13 - countWidth, 0, countWidth + 1, height());
  DrivePaint::line(p, countBox, countFont, primary, count, Qt::ElideNone);

  const qreal left = 16 + 58 + 13;
  const qreal textRight = countBox.left() - 10;
  const qreal textWidth = std::max<qreal>(20, textRight - left);
  const QFont nameFont = DS::Font::system(12.5, QFont::DemiBold);
  // The name over the path, 3 apart, centred on the row like the illustration.
  const qreal nameTop = height() / 2.0 - (18 + 3 + 14) / 2.0;
  const qreal nameWidth = DrivePaint::line(p, QRectF(left, nameTop, textWidth - (index_ == 1 ? 50 : 0), 18), nameFont,
                                           primary, folder_.name);
  if (index_ == 1) {
    const QFont badgeFont = DS::Font::system(8.5, QFont::DemiBold);
    const QString badge = QStringLiteral("优先");
    const QRectF pill(left + nameWidth + 7, nameTop + 0.5, DrivePaint::width(badgeFont, badge) + 12, 17);
    QColor fill = orange;
    fill.setAlphaF(0.13);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, 8.5, 8.5);
    DrivePaint::line(p, pill, badgeFont, orange, badge, Qt::ElideNone, Qt::AlignHCenter);
  }
  DrivePaint::line(p, QRectF(left, nameTop + 18 + 3, textWidth, 14), DS::Font::system(9.5), tertiary, folder_.path,
                   Qt::ElideMiddle);
}
