#include "DuplicatesStateCard.h"

#include "DuplicatesSpinner.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kHeroHeight = 52;
constexpr qreal kRowHeight = 16 + 14 + 12 + 150 + 16;
constexpr qreal kGap = 16;

}  // namespace

DuplicatesStateCard::DuplicatesStateCard(QWidget* parent)
    : QWidget(parent),
      retry_(DSPillButton::primary(QStringLiteral("重试"), this, 30)),
      spinner_(new DuplicatesSpinner(DS::Color::accent, 16, this)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(retry_, &QPushButton::clicked, this, &DuplicatesStateCard::retryRequested);
  present(Kind::loading);
}

void DuplicatesStateCard::present(Kind kind, const QString& message) {
  kind_ = kind;
  message_ = message;
  retry_->setVisible(kind == Kind::error);
  spinner_->setVisible(kind == Kind::loading);
  setAccessibleName(kind == Kind::loading ? QStringLiteral("正在核对图库中的重复副本…")
                    : kind == Kind::error ? message
                                          : QStringLiteral("没有发现重复照片"));
  updateGeometry();
  placeChildren();
  update();
}

QRectF DuplicatesStateCard::contentRect() const {
  const qreal width = std::min<qreal>(DS::Layout::maxContentWidth, this->width() - 2 * DS::Layout::pageH);
  return QRectF((this->width() - width) / 2, DS::Layout::pageV, width, height() - 2 * DS::Layout::pageV);
}

qreal DuplicatesStateCard::messageHeight(qreal cardWidth) const {
  const QRectF room(0, 0, std::max<qreal>(cardWidth - 48, 40), 100000);
  return std::ceil(QFontMetricsF(DS::Font::body()).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, message_).height());
}

int DuplicatesStateCard::heightForWidth(int width) const {
  const qreal card = std::min<qreal>(DS::Layout::maxContentWidth, width - 2 * DS::Layout::pageH);
  qreal inner = 0;
  switch (kind_) {
    case Kind::loading:
      inner = kHeroHeight + 3 * (kGap + kRowHeight);
      break;
    case Kind::error:
      inner = 2 * 52 + 30 + 12 + messageHeight(card) + 12 + 30;
      break;
    case Kind::empty:
      inner = 2 * 64 + 36 + 12 + 22 + 12 + 16;
      break;
  }
  return int(std::ceil(inner + 2 * DS::Layout::pageV));
}

QSize DuplicatesStateCard::sizeHint() const { return {600, heightForWidth(width() > 0 ? width() : 600)}; }

void DuplicatesStateCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void DuplicatesStateCard::placeChildren() {
  const QRectF content = contentRect();
  spinner_->move(int(content.left() + 16), int(content.top() + (kHeroHeight - spinner_->height()) / 2));
  const QSize button = retry_->sizeHint();
  retry_->setGeometry(int(content.center().x() - button.width() / 2.0),
                      int(content.top() + 52 + 30 + 12 + messageHeight(content.width()) + 12), button.width(),
                      button.height());
}

void DuplicatesStateCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const QRectF content = contentRect();
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);

  if (kind_ == Kind::loading) {
    const QRectF hero(content.left(), content.top(), content.width(), kHeroHeight);
    const DSSurface heroSurface = DSSurface::heroCard(16);
    heroSurface.paintBackground(p, hero);
    p.setFont(DS::Font::system(12.5, QFont::Medium));
    p.setPen(secondary);
    p.drawText(hero.adjusted(16 + 16 + 12, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("正在核对图库中的重复副本…"));
    heroSurface.paintOverlay(p, hero);
    // Grey rows in the shape of the cards to come.
    const QColor placeholder = DS::Color::subtleFill.resolve(dark);
    const DSSurface rowSurface = DSSurface::card(16, false);
    for (int i = 0; i < 3; ++i) {
      const QRectF row(content.left(), hero.bottom() + kGap + i * (kRowHeight + kGap), content.width(), kRowHeight);
      if (row.top() > height()) break;
      rowSurface.paintBackground(p, row);
      QPainterPath bar;
      bar.addRoundedRect(QRectF(row.left() + 16, row.top() + 16, 220, 14), 6, 6);
      p.fillPath(bar, placeholder);
      for (int t = 0; t < 3; ++t) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(row.left() + 16 + t * (196 + 12), row.top() + 16 + 14 + 12, 196, 150), 12, 12);
        p.fillPath(tile, placeholder);
      }
      rowSurface.paintOverlay(p, row);
    }
    return;
  }

  const bool error = kind_ == Kind::error;
  const qreal padding = error ? 52 : 64;
  const qreal textHeight = error ? messageHeight(content.width()) : 0;
  const qreal inner = error ? 30 + 12 + textHeight + 12 + 30 : 36 + 12 + 22 + 12 + 16;
  const QRectF card(content.left(), content.top(), content.width(), 2 * padding + inner);
  const DSSurface surface = DSSurface::card(18, false);
  surface.paintBackground(p, card);
  qreal y = card.top() + padding;
  const qreal side = error ? 30 : 36;
  SymbolRegistry::paint(p, QRectF(card.center().x() - side / 2, y, side, side),
                        error ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.seal.fill"),
                        (error ? DS::Color::accent : DS::Color::success).resolve(dark));
  y += side + 12;
  if (error) {
    p.setFont(DS::Font::body());
    p.setPen(secondary);
    p.drawText(QRectF(card.left() + 24, y, card.width() - 48, textHeight), Qt::AlignCenter | Qt::TextWordWrap, message_);
  } else {
    p.setFont(DS::Font::sectionTitle());
    p.setPen(DS::System::label.resolve(dark));
    p.drawText(QRectF(card.left(), y, card.width(), 22), Qt::AlignCenter, QStringLiteral("没有发现重复照片"));
    y += 22 + 12;
    p.setFont(DS::Font::caption());
    p.setPen(secondary);
    p.drawText(QRectF(card.left(), y, card.width(), 16), Qt::AlignCenter,
               QStringLiteral("当前图库里的照片没有字节完全重复的冗余副本。"));
  }
  surface.paintOverlay(p, card);
}
