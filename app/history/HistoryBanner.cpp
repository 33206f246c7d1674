/*
 * Lays out and paints a feedback banner whose height comes from its wrapped text. present() stores
 * the content, fits the height and shows the widget; dismiss() hides it and then tells the owner.
 * Measuring and painting share textLines(), itemLines() and rowHeight(), so the two agree on where
 * lines break. A resize places the close button again and refits the height, since a new width can
 * wrap the text differently.
 */
#include "HistoryBanner.h"

#include "HistoryPaint.h"
#include "HistoryPlainButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSClampedLabel.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kPadX = 18;
constexpr qreal kPadY = 8;
constexpr qreal kTextX = 40;       // after the symbol and the 8-pt gap
constexpr qreal kCloseRoom = 36;   // the close button and the gap before it
constexpr qreal kItemPadX = 20;
constexpr qreal kItemSpacing = 6;
QFont textFont() { return DS::Font::system(12, QFont::Medium); }
QFont itemFont() { return DS::Font::system(11); }
}  // namespace

HistoryBanner::HistoryBanner(std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  close_ = new HistoryPlainButton(QString(), QStringLiteral("xmark"), DS::System::secondaryLabel,
                                  DS::Font::system(10.5, QFont::DemiBold), this);
  close_->setAccessibleName(QStringLiteral("关闭"));
  close_->setToolTip(QStringLiteral("关闭"));
  connect(close_, &QAbstractButton::clicked, this, &HistoryBanner::dismiss);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  hide();
}

void HistoryBanner::present(const QString& icon, DynamicColor color, const QString& text, std::vector<Line> lines) {
  icon_ = icon;
  color_ = color;
  text_ = text;
  lines_ = std::move(lines);
  setAccessibleName(text);
  // Comes after the content is stored, because the height is measured from it.
  fitHeight();
  QWidget::show();
  update();
}

QStringList HistoryBanner::textLines(int width) const {
  // At a width of 600 the text gets 600 - 40 - 36 - 18 = 506.
  return DSClampedLabel::lines(text_, textFont(), width - kTextX - kCloseRoom - kPadX, 2);
}

QStringList HistoryBanner::shownText() const { return textLines(width()); }

std::vector<QStringList> HistoryBanner::itemLines(int width) const {
  std::vector<QStringList> out;
  for (const Line& line : lines_) out.push_back(DSClampedLabel::lines(line.text, itemFont(), width - 2 * kItemPadX, 0));
  return out;
}

qreal HistoryBanner::rowHeight(int width) const {
  // An empty text still counts as one line, so the row does not collapse. The close button sets
  // the height where it is taller than the text.
  const qreal text = DSClampedLabel::height(static_cast<int>(std::max<qsizetype>(1, textLines(width).size())), textFont());
  return std::max<qreal>(text, close_->sizeHint().height()) + 2 * kPadY;
}

int HistoryBanner::heightForWidth(int width) const {
  qreal h = rowHeight(width);
  if (!lines_.empty()) {
    for (const QStringList& item : itemLines(width)) h += DSClampedLabel::height(static_cast<int>(item.size()), itemFont());
    // One gap under the row, one between neighbours and 6 at the foot: three items add 12 + 6 + 6
    // = 24. The check for empty lines also keeps the unsigned size() - 1 from wrapping round.
    h += (lines_.size() - 1) * kItemSpacing + kItemSpacing + 6;  // spacing below the row, padding at the foot
  }
  return static_cast<int>(std::ceil(h));
}

QSize HistoryBanner::sizeHint() const {
  const int w = width() > 0 ? width() : 600;
  return {w, heightForWidth(w)};
}

void HistoryBanner::dismiss() {
  hide();
  if (onDismiss_) onDismiss_();
}

void HistoryBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize button = close_->sizeHint();
  // Centred on the first row, not on the whole widget, so item lines below do not pull the button
  // down.
  close_->setGeometry(width() - static_cast<int>(kPadX) - button.width(),
                      static_cast<int>((rowHeight(width()) - button.height()) / 2), button.width(), button.height());
  fitHeight();
}

void HistoryBanner::fitHeight() {
  // As tall as its lines at its width (the sheet's, before the first layout).
  const int w = width() > 0 && testAttribute(Qt::WA_Resized) ? width() : (parentWidget() ? parentWidget()->width() : 600);
  const int h = heightForWidth(w);
  // Setting the height can cause another resizeEvent(), which calls back here. The check ends that
  // chain once the height fits the width.
  if (h != minimumHeight() || h != maximumHeight()) setFixedHeight(h);
}

void HistoryBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The colour is resolved at each paint, so an appearance change needs no more than update().
  const QColor tint = HistoryPaint::color(color_);
  const qreal row = rowHeight(width());
  painter.fillRect(QRectF(0, 0, width(), row), HistoryPaint::withAlpha(tint, 0.08));
  if (!lines_.empty()) {
    painter.fillRect(QRectF(0, row, width(), height() - row), QColor(0, 0, 0, 5));
  }
  const QStringList text = textLines(width());
  const qreal textHeight = DSClampedLabel::height(static_cast<int>(text.size()), textFont());
  // The symbol is 14 wide, which leaves the gap before the text: 18 + 14 + 8 = 40.
  HistoryPaint::symbol(painter, QRectF(kPadX, row / 2 - 7, 14, 14), icon_, tint);
  DSClampedLabel::paint(painter, QPointF(kTextX, (row - textHeight) / 2), text, textFont(),
                        HistoryPaint::color(DS::System::label));
  // Starts one gap under the row and steps as heightForWidth() counts; a change to either spacing
  // belongs in both.
  qreal y = row + kItemSpacing;
  const std::vector<QStringList> items = itemLines(width());
  for (size_t i = 0; i < lines_.size(); ++i) {
    DSClampedLabel::paint(painter, QPointF(kItemPadX, y), items[i], itemFont(), HistoryPaint::color(lines_[i].color));
    y += DSClampedLabel::height(static_cast<int>(items[i].size()), itemFont()) + kItemSpacing;
  }
}
