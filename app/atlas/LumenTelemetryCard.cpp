/*
 * Shows the active segment's name, count and share above the list of segments, with two buttons
 * that lead elsewhere. The constructor builds the widgets once, and refresh then fills them from
 * the store. The store's segment, dimension, selection and hover signals and the appearance change
 * all lead to that one method, so the parts stay in step. Without an active segment the card falls
 * back to a general title and the default accent, and hides the share line and the gallery button.
 * The card's callbacks are optional and are tested before use.
 */
#include "LumenTelemetryCard.h"

#include "LumenSegmentRowList.h"
#include "LumenLabelTint.h"
#include "NativeLumenAtlasStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSBorderBeamOverlay.h"
#include "design/DSOdometerCounter.h"
#include "design/DSLayoutStyle.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// One line of the active arc's name that shrinks to 0.72 of its size before it is cut.
class LumenTelemetryCard::Title : public QWidget {
 public:
  explicit Title(QWidget* parent) : QWidget(parent) {
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setText(const QString& text, const QColor& color) {
    text_ = text;
    color_ = color;
    update();
  }
  const QString& text() const { return text_; }
  // Measures the text at full size and scales the font by available over natural width, down to
  // the minimum. In 200 units a name 250 wide gets 0.8, so 20.8 points; one 400 wide would need
  // 0.5, gets 0.72 (18.72 points) and is then elided by paintEvent. It is worked out anew on each
  // call, so it follows the current width.
  QFont fittedFont() const {
    QFont font = DS::Font::system(kTitleSize, QFont::DemiBold, DS::Font::Design::Rounded);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text_);
    if (natural > width() && natural > 0) {
      const qreal scale = std::max(kTitleMinimumScale, width() / natural);
      font = DS::Font::system(kTitleSize * scale, QFont::DemiBold, DS::Font::Design::Rounded);
    }
    return font;
  }
  // The small minimum width lets the layout squeeze the title, whatever the length of the name,
  // and leaves the fitting to the font.
  QSize minimumSizeHint() const override { return {60, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fittedFont();
    p.setFont(font);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
  QColor color_;
};

LumenTelemetryCard::LumenTelemetryCard(NativeLumenAtlasStore& store,
                                       std::function<void(LumenDimension, const QString&)> onOpenInGallery,
                                       std::function<void()> onOpenReview, QWidget* parent)
    : QWidget(parent), store_(store), onOpenInGallery_(std::move(onOpenInGallery)) {
  // The card's shadow stays inside the widget; the beam and the content keep to the shape.
  const QMarginsF shadow = surface().shadowMargins();
  // The shadow margins are fractional and are rounded up, so the whole-pixel room is never smaller
  // than the shadow.
  const QMargins room(int(std::ceil(shadow.left())), int(std::ceil(shadow.top())), int(std::ceil(shadow.right())),
                      int(std::ceil(shadow.bottom())));
  DSLayoutStyle::giveRoom(this, room);
  // The widget's own margins hold the shadow room plus 22 of padding, which is why the layout
  // below sets its margins to zero.
  setContentsMargins(room + QMargins(22, 22, 22, 22));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  auto* heading = new QVBoxLayout;
  heading->setSpacing(6);
  kicker_ = new QLabel(this);
  kicker_->setFont(DS::Font::tracked(DS::Font::system(10, QFont::Bold, DS::Font::Design::Monospaced), 1.6));
  heading->addWidget(kicker_);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(10);
  title_ = new Title(this);
  titleRow->addWidget(title_, 1);
  const QFont counterFont = DS::Font::system(26, QFont::DemiBold, DS::Font::Design::Rounded);
  counter_ = new DSOdometerCounter(0, this);
  counter_->setFont(counterFont);
  unit_ = new QLabel(QStringLiteral("组"), this);
  unit_->setFont(DS::Font::system(12, QFont::Medium));
  auto* figure = new QHBoxLayout;
  figure->setSpacing(3);
  figure->addWidget(counter_, 0, Qt::AlignBottom);
  figure->addWidget(unit_, 0, Qt::AlignBottom);
  titleRow->addLayout(figure);
  heading->addLayout(titleRow);
  share_ = new QLabel(this);
  share_->setFont(DS::Font::system(12));
  share_->setWordWrap(true);
  share_->setMinimumHeight(18);
  heading->addWidget(share_);
  column->addLayout(heading);

  rows_ = new LumenSegmentRowList(store_, this);
  column->addWidget(rows_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  galleryButton_ = DSPillButton::primary(QString(), this, 32);
  galleryButton_->setSymbol(QStringLiteral("arrow.right.circle.fill"));
  reviewButton_ = DSPillButton::secondary(QStringLiteral("进入暗房去留"), this, 32, false);
  reviewButton_->setSymbol(QStringLiteral("rectangle.stack.badge.minus"));
  buttons->addWidget(galleryButton_);
  buttons->addWidget(reviewButton_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);

  // The active segment is read at the click and not captured here, so the callback gets the id and
  // dimension that are current then.
  connect(galleryButton_, &QPushButton::clicked, this, [this] {
    if (const auto active = store_.activeSegment(); active && onOpenInGallery_) onOpenInGallery_(store_.dimension(), active->id);
  });
  // The review callback is moved into the lambda, which becomes its only holder; there is no
  // member for it.
  connect(reviewButton_, &QPushButton::clicked, this, [onOpenReview = std::move(onOpenReview)] {
    if (onOpenReview) onOpenReview();
  });

  beam_ = DSBorderBeamOverlay::install(this, 20, 1.4, 8.5);
  const auto changed = [this] { refresh(); };
  connect(&store_, &NativeLumenAtlasStore::segmentsChanged, this, changed);
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, changed);
  connect(&store_, &NativeLumenAtlasStore::selectedSegmentIdChanged, this, changed);
  connect(&store_, &NativeLumenAtlasStore::hoveredSegmentIdChanged, this, changed);
  connect(&Appearance::shared(), &Appearance::changed, this, changed);
  // This has to come last: refresh writes to the labels, counter, gallery button and beam, whose
  // pointers have no value until they are assigned above.
  refresh();
}

DSSurface LumenTelemetryCard::surface() { return DSSurface::card(20, true); }

void LumenTelemetryCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The surface is painted in the rectangle left after the reserved room is taken off, so its
  // shadow falls inside the widget and isn't clipped at the edge.
  surface().paint(p, QRectF(rect().marginsRemoved(DSLayoutStyle::room(this))));
}

QString LumenTelemetryCard::titleText() const { return title_->text(); }

QString LumenTelemetryCard::shareText() const { return share_->text(); }

qint64 LumenTelemetryCard::counterValue() const { return counter_->value(); }

// Uses the same fittedFont as the painting, so the reported size is the one drawn at the current
// width.
qreal LumenTelemetryCard::titleFontSize() const { return DS::Font::em(title_->fittedFont()); }

void LumenTelemetryCard::refresh() {
  const bool dark = Appearance::shared().isDark();
  const auto active = store_.activeSegment();
  // One accent colours the kicker, the counter and the beam, so all three change together with the
  // active segment.
  const QColor accent = active ? active->color : DS::Color::accent.resolve(dark);
  kicker_->setText(LumenDimensions::subtitle(store_.dimension()).toUpper());
  LumenLabelTint::apply(kicker_, accent);
  title_->setText(active ? active->label : QStringLiteral("全部记忆"), DS::System::label.resolve(dark));
  counter_->setColor(DynamicColor::fixed(accent));
  counter_->setValue(store_.telemetryCount());
  LumenLabelTint::apply(unit_, DS::System::secondaryLabel.resolve(dark));
  if (active) {
    share_->setText(QStringLiteral("占此维度的 ") + active->percentText() + QStringLiteral(" · 点击条目切换底片"));
  } else {
    // The text is cleared as well as hidden, because shareText reads the label whether or not it
    // is visible.
    share_->clear();
  }
  share_->setVisible(active.has_value());
  LumenLabelTint::apply(share_, DS::System::secondaryLabel.resolve(dark));
  galleryButton_->setVisible(active.has_value());
  // With no active segment the old text stays on the button, which is hidden at that point. It is
  // written again before the button is next of use.
  if (active) galleryButton_->setText(QStringLiteral("在照片库中查看「") + active->label + QStringLiteral("」"));
  // The 20 and 1.4 repeat the values given to install, and the 20 also matches the one passed to
  // the card surface. Change them together; here only the colour varies.
  beam_->configure(20, 1.4, DynamicColor::fixed(accent));
}
