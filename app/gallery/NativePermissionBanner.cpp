/*
 * Builds a one-row warning strip: a lock badge, a title over a hint, and two buttons whose clicks
 * leave as retryRequested and revealRequested. It checks no folder itself. The owner feeds it
 * through setHint, setStatusKnown and setCanReveal, in whatever order, and the texts live only in
 * the labels, from which titleText and hintText read them back.
 */
#include "NativePermissionBanner.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"

#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QString NativePermissionBanner::displayedHint(const QString& hint) {
  return hint.isEmpty() ? QStringLiteral("当前用户无法读取部分图库文件夹，其中的照片不会收录。") : hint;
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
  title_ = new QLabel;
  title_->setFont(DS::Font::system(12, QFont::DemiBold));
  auto* title = title_;
  hint_ = new QLabel;
  hint_->setFont(DS::Font::caption());
  hint_->setWordWrap(true);
  // Two lines of the caption font at most, so a long hint is cut off instead of making the strip
  // taller.
  hint_->setMaximumHeight(2 * hint_->fontMetrics().lineSpacing());
  column->addWidget(title);
  column->addWidget(hint_);
  row->addLayout(column, 1);
  row->addSpacing(8);
  auto* retry = DSPillButton::secondary(QStringLiteral("重新检查"), nullptr, 24);
  reveal_ = DSPillButton::primary(QStringLiteral("在文件管理器中显示"), nullptr, 24);
  reveal_->setSymbol(QStringLiteral("folder"));
  for (QPushButton* b : {static_cast<QPushButton*>(retry), static_cast<QPushButton*>(reveal_)}) {
    // A click must not take the keyboard focus from the widget that has it.
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
  }
  connect(retry, &QPushButton::clicked, this, &NativePermissionBanner::retryRequested);
  connect(reveal_, &QPushButton::clicked, this, &NativePermissionBanner::revealRequested);
  // Both setters write to labels created above, so they come last. The strip starts with the
  // standard explanation and the title for a known status.
  setHint(QString());
  setStatusKnown(true);
}

void NativePermissionBanner::setStatusKnown(bool known) {
  // A check that got no answer proves nothing either way, and the strip says just that.
  title_->setText(known ? QStringLiteral("有图库文件夹无法读取") : QStringLiteral("无法确认图库文件夹能否读取"));
}

QString NativePermissionBanner::titleText() const { return title_->text(); }

void NativePermissionBanner::setHint(const QString& hint) {
  hint_->setText(displayedHint(hint));
  GalleryWidgetStyle::setTextColor(hint_, DS::System::secondaryLabel);
}

QString NativePermissionBanner::hintText() const { return hint_->text(); }

void NativePermissionBanner::setCanReveal(bool canReveal) { reveal_->setVisible(canReveal); }

void NativePermissionBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
  // Half a unit high, so the line is one pixel thick on a screen with two pixels per unit.
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());
}
