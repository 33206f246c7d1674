/*
 * Paints a translucent dark pill behind one centred white label; it starts hidden, and apply sets
 * text, tool tip, size and visibility together.
 */
#include "MediaBadgePillView.h"

#include "design/DS.h"
#include "design/DSSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

MediaBadgePillView::MediaBadgePillView(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);  // 2.5 rounds to the pixel grid
  layout->addWidget(label_);
  label_->setFont(DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced));
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(false);
  label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  // An explicit hide keeps the pill from appearing along with its parent before apply has given it
  // a text.
  hide();
}

void MediaBadgePillView::apply(const std::optional<QString>& text, const std::optional<QString>& toolTip) {
  if (text && !text->isEmpty()) {
    label_->setText(*text);
    setToolTip(toolTip.value_or(*text));
    // Fits the pill to the new text; outside a layout it would otherwise keep the size of the
    // previous one.
    adjustSize();
    show();
    return;
  }
  label_->clear();
  setToolTip(QString());
  hide();
}

void MediaBadgePillView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  p.setPen(Qt::NoPen);
  // int drops the fraction: 0.68 * 255 is 173.4 and gives alpha 173, and the border's 0.22 * 255
  // is 56.1 and gives 56.
  p.setBrush(QColor(0, 0, 0, int(0.68 * 255)));
  p.drawRoundedRect(r, 6, 6);
  DSSurface::strokeInside(p, r, 6, QColor(255, 255, 255, int(0.22 * 255)), 0.5);
}
