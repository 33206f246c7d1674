/*
 * Shows one line of status text beside a clock badge, with a retry button that can be hidden. The
 * owner picks the wording through the static message, hands it to setMessage, and hears a click on
 * the button as retryRequested.
 */
#include "SnapshotStatusBanner.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"

#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

// A failure wins over a ready engine, so both flags set still give the failure text.
QString SnapshotStatusBanner::message(bool loadFailedOrEngineFailed, bool engineReady) {
  if (loadFailedOrEngineFailed) return QStringLiteral("本地服务未连接，正在显示上次图库快照");
  if (engineReady) return QStringLiteral("正在更新图库，当前显示上次浏览的快照");
  return QStringLiteral("正在连接照片引擎，先显示上次浏览的快照");
}

SnapshotStatusBanner::SnapshotStatusBanner(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(DS::Layout::headerH), 8, int(DS::Layout::headerH), 8);
  row->setSpacing(12);
  auto* badge = new GallerySymbolView(QStringLiteral("clock.arrow.circlepath"), 13.5, DS::Color::accent, QSize(28, 28));
  badge->setBadge(GallerySymbolView::Badge::RoundedRect, DS::Color::accentSoft, DS::Radius::control);
  row->addWidget(badge);
  message_ = new QLabel;
  message_->setFont(DS::Font::system(11.5, QFont::Medium));
  // A small minimum lets a narrow window squeeze the label instead of being held open by its text.
  message_->setMinimumWidth(40);
  row->addWidget(message_, 1);
  row->addSpacing(8);
  retry_ = DSPillButton::secondary(QStringLiteral("重试"), nullptr, 24);
  row->addWidget(retry_);
  connect(retry_, &QPushButton::clicked, this, &SnapshotStatusBanner::retryRequested);
}

void SnapshotStatusBanner::setMessage(const QString& message, bool canRetry) {
  // The tooltip keeps the whole text readable when the label is cut off, and message() reads it
  // back from here.
  message_->setToolTip(message);
  message_->setText(message);
  GalleryWidgetStyle::setTextColor(message_, DS::System::secondaryLabel);
  retry_->setVisible(canRetry);
}

QString SnapshotStatusBanner::message() const { return message_->toolTip(); }
// Asks for the button's own hidden flag, as isVisible would also be false while the banner itself
// is not on screen.
bool SnapshotStatusBanner::canRetry() const { return !retry_->isHidden(); }

void SnapshotStatusBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());
}
