/*
 * Paints the strip's surface, hairline and two lines of text itself and lays out at most one child
 * at the right end. The setters store what they are given and request a repaint; paintEvent() then
 * derives the text's position and room from the current state.
 */
#include "NativeDetailTitleBar.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
QFont titleFont() { return DS::Font::system(13.5, QFont::DemiBold); }
QFont subtitleFont() { return DS::Font::system(11); }
}  // namespace

NativeDetailTitleBar::NativeDetailTitleBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(52);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

void NativeDetailTitleBar::setTrailingWidget(QWidget* widget) {
  auto* row = qobject_cast<QHBoxLayout*>(layout());
  // The layout is made on the first call; its stretch pushes the widget to the right edge.
  if (!row) {
    row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 14, 0);
    row->addStretch(1);
  }
  if (trailing_) {
    row->removeWidget(trailing_);
    // The bar deletes the widget it replaces, but only back in the event loop, so a handler of
    // that widget may trigger the replacement. Null leaves the end empty.
    trailing_->deleteLater();
  }
  trailing_ = widget;
  if (widget) row->addWidget(widget, 0, Qt::AlignVCenter);
  update();
}

void NativeDetailTitleBar::setTitles(const QString& title, const QString& subtitle) {
  if (title == title_ && subtitle == subtitle_) return;
  title_ = title;
  subtitle_ = subtitle;
  // The titles are painted, not labels, so assistive tools learn them from here.
  setAccessibleName(title);
  setAccessibleDescription(subtitle);
  update();
}

void NativeDetailTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());
  const qreal x = DS::Layout::headerH;
  const QFont tf = titleFont();
  const QFont sf = subtitleFont();
  const qreal th = DS::Font::lineHeight(tf);
  // Includes a one pixel gap. With line heights 16 and 13 the block starts at (52 - 16 - 14) / 2 =
  // 11; without a subtitle at 18.
  const qreal sh = subtitle_.isEmpty() ? 0 : DS::Font::lineHeight(sf) + 1;
  const qreal top = (height() - th - sh) / 2;
  // A hidden trailing widget gives its room back to the titles, which are elided at this edge.
  const qreal end = trailing_ && trailing_->isVisible() ? trailing_->geometry().left() - x : width() - x;
  p.setFont(tf);
  p.setPen(DS::System::label.current());
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(tf, top + th / 2)),
             QFontMetricsF(tf).elidedText(title_, Qt::ElideRight, end - x));
  if (subtitle_.isEmpty()) return;
  p.setFont(sf);
  p.setPen(DS::System::secondaryLabel.current());
  const QString text = QFontMetricsF(sf).elidedText(subtitle_, Qt::ElideRight, end - x);
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(sf, top + th + 1 + sh / 2)), text);
}
