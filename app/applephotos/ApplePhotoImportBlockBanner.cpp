/*
 * Shows a tinted strip saying that new imports are paused, with the reason and a button to scan
 * again. The banner decides nothing itself: its owner passes the reason and whether a scan may
 * start through setReason(), and a press comes back as rescanRequested.
 */
#include "ApplePhotoImportBlockBanner.h"

#include "applephotos/ApplePhotoSymbolView.h"

#include "design/DS.h"
#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ApplePhotoImportBlockBanner::ApplePhotoImportBlockBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("applePhotos.blockBanner"));
  auto* icon = new ApplePhotoSymbolView(QStringLiteral("exclamationmark.shield.fill"), 15, DS::Color::danger, this);
  auto* title = new ToneLabel(QStringLiteral("已暂停新导入以防重复写入"), DS::Font::system(11.5, QFont::DemiBold), DS::System::label, this);
  // Two lines at most, the second cut with "…"; the whole reason in its tooltip.
  message_ = new DSClampedLabel(QString(), DS::Font::system(10), DS::System::secondaryLabel, 2, this);
  rescan_ = DSPillButton::primary(QStringLiteral("重新扫描核对图库"), this, 25);
  // The button takes focus neither by click nor by Tab.
  rescan_->setFocusPolicy(Qt::NoFocus);
  connect(rescan_, &DSPillButton::clicked, this, &ApplePhotoImportBlockBanner::rescanRequested);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title);
  texts->addWidget(message_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(static_cast<int>(DS::Layout::headerH), 9, static_cast<int>(DS::Layout::headerH), 9);
  row->setSpacing(10);
  row->addWidget(icon);
  // The texts alone stretch, taking the spare width and keeping the button at the trailing edge.
  row->addLayout(texts, 1);
  row->addSpacing(8);
  row->addWidget(rescan_);
}

void ApplePhotoImportBlockBanner::setReason(const ApplePhotoImportBlockReason& reason, bool canRescan) {
  message_->setText(reason.message());
  rescan_->setEnabled(canRescan);
}

void ApplePhotoImportBlockBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor fill = DS::Color::danger.current();
  fill.setAlphaF(0.09f);
  p.fillRect(rect(), fill);
  // The separator fills the bottom row of the widget, over the tint.
  p.fillRect(QRectF(0, height() - 1, width(), 1), DS::Color::hairline.current());
}
