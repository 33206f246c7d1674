#include "NativePermissionBanner.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"

#include "design/DS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QString NativePermissionBanner::displayedHint(const QString& hint) {
  return hint.isEmpty() ? QStringLiteral("授权后才能完整读取照片图库、微信图片和受保护目录。") : hint;
}

NativePermissionBanner::NativePermissionBanner(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(DS::Layout::headerH), 10, int(DS::Layout::headerH), 10);
  row->setSpacing(12);
  auto* badge = new GallerySymbolView(QStringLiteral("lock.shield"), 15, DS::Color::accent, QSize(30, 30));
  badge->setBadge(GallerySymbolView::Badge::RoundedRect, DS::Color::accentSoft, DS::Radius::control);
  row->addWidget(badge);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("需要完全磁盘访问权限"));
  title->setFont(DS::Font::system(12, QFont::DemiBold));
  hint_ = new QLabel;
  hint_->setFont(DS::Font::caption());
  hint_->setWordWrap(true);
  hint_->setMaximumHeight(2 * hint_->fontMetrics().lineSpacing());
  column->addWidget(title);
  column->addWidget(hint_);
  row->addLayout(column, 1);
  row->addSpacing(8);
  auto* retry = new QPushButton(QStringLiteral("重新检查"));
  auto* open = new QPushButton(QStringLiteral("打开系统设置"));
  for (QPushButton* b : {retry, open}) {
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
  }
  open->setDefault(true);
  connect(retry, &QPushButton::clicked, this, &NativePermissionBanner::retryRequested);
  connect(open, &QPushButton::clicked, this, &NativePermissionBanner::openSettingsRequested);
  setHint(QString());
}

void NativePermissionBanner::setHint(const QString& hint) {
  hint_->setText(displayedHint(hint));
  GalleryWidgetStyle::setTextColor(hint_, DS::System::secondaryLabel);
}

QString NativePermissionBanner::hintText() const { return hint_->text(); }

void NativePermissionBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());
}
