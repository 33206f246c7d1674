/*
 * Shows the position within the burst groups between two arrows, with the camera name as an
 * optional extra. The arrows only emit a step of -1 or +1; the text changes when setInputs() is
 * called with the new position. There is no layout object: place() sets the children's geometry by
 * hand and idealWidth() adds up the same parts, so a change to one needs the same change in the
 * other.
 */
#include "BurstProGroupChip.h"

#include "BurstProLabels.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kInset = 7;
constexpr int kSpacing = 4;
constexpr QSize kArrow{22, 24};

QToolButton* arrow(const QString& symbol, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  b->setFixedSize(kArrow);
  BurstProLabels::follow(b, [b, symbol] { b->setIcon(QIcon(SymbolRegistry::pixmap(symbol, 10.5, DS::System::label.current(), 2))); });
  b->setIconSize(QSize(11, 11));
  b->setToolTip(tip);
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  // setInputs() casts this effect without a check to fade a disabled arrow, so every arrow must
  // have one.
  b->setGraphicsEffect(new QGraphicsOpacityEffect(b));
  return b;
}

QLabel* text(const QFont& font, const DynamicColor& color, QWidget* parent) {
  return BurstProLabels::make(font, color, parent);
}

}  // namespace

BurstProGroupChip::BurstProGroupChip(QWidget* parent) : QWidget(parent) {
  previous_ = arrow(QStringLiteral("chevron.left"), QStringLiteral("上一组连拍"), this);
  next_ = arrow(QStringLiteral("chevron.right"), QStringLiteral("下一组连拍"), this);
  position_ = text(DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Rounded), DS::System::label, this);
  dot_ = text(DS::Font::system(10), DS::System::tertiaryLabel, this);
  dot_->setText(QStringLiteral("·"));
  camera_ = text(DS::Font::system(10, QFont::Medium), DS::System::secondaryLabel, this);
  connect(previous_, &QToolButton::clicked, this, [this] { emit stepRequested(-1); });
  connect(next_, &QToolButton::clicked, this, [this] { emit stepRequested(+1); });
  setFixedHeight(kHeight);
}

// groupIndex counts from 0. Index 0 of 3 groups with 12 frames reads "1/3 组 · 12 张", with the left
// arrow disabled and faded and the right one active.
void BurstProGroupChip::setInputs(int groupIndex, int groupCount, int frameCount, const QString& camera) {
  position_->setText(QStringLiteral("%1/%2 组 · %3 张").arg(groupIndex + 1).arg(groupCount).arg(frameCount));
  position_->adjustSize();
  camera_->setText(camera);
  camera_->adjustSize();
  hasCamera_ = !camera.isEmpty();
  setToolTip(QStringLiteral("第 %1/%2 组 · %3 张 · %4").arg(groupIndex + 1).arg(groupCount).arg(frameCount).arg(camera));
  const bool canPrevious = groupIndex >= 1;
  const bool canNext = groupIndex < groupCount - 1;
  previous_->setEnabled(canPrevious);
  next_->setEnabled(canNext);
  static_cast<QGraphicsOpacityEffect*>(previous_->graphicsEffect())->setOpacity(canPrevious ? 1 : 0.35);
  static_cast<QGraphicsOpacityEffect*>(next_->graphicsEffect())->setOpacity(canNext ? 1 : 0.35);
  // Called directly because new text may leave the chip's own size unchanged, and then no resize
  // event would move the children.
  place();
  updateGeometry();
}

void BurstProGroupChip::setShowsCamera(bool shows) {
  if (shows == showsCamera_) return;
  showsCamera_ = shows;
  place();
  updateGeometry();
}

QString BurstProGroupChip::positionText() const { return position_->text(); }

// With a position text 80 wide this gives 14 + 44 + 8 + 80 = 146; a dot of 4 and a camera of 60
// add 8 + 64, making 218. The camera is a parameter, so the width can be asked for the state not
// on screen.
int BurstProGroupChip::idealWidth(bool withCamera) const {
  int w = kInset * 2 + kArrow.width() * 2 + kSpacing * 2 + position_->sizeHint().width();
  if (withCamera && hasCamera_) w += kSpacing * 2 + dot_->sizeHint().width() + camera_->sizeHint().width();
  return w;
}

QSize BurstProGroupChip::sizeHint() const { return {idealWidth(showsCamera_), kHeight}; }

void BurstProGroupChip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Places from left to right by size hints, not by the chip's actual width, so in a wider chip the
// spare room stays at the right.
void BurstProGroupChip::place() {
  int x = kInset;
  const auto put = [&](QWidget* w, QSize size) {
    w->setGeometry(x, (kHeight - size.height()) / 2, size.width(), size.height());
    x += size.width() + kSpacing;
  };
  put(previous_, kArrow);
  put(position_, position_->sizeHint());
  const bool camera = showsCamera_ && hasCamera_;
  dot_->setVisible(camera);
  camera_->setVisible(camera);
  if (camera) {
    put(dot_, dot_->sizeHint());
    put(camera_, camera_->sizeHint());
  }
  put(next_, kArrow);
}

void BurstProGroupChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  DSSurface::pill(false).paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
