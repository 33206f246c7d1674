/*
 * Shows why the stage has no map: a card for reading, failed or empty, or a spinner with a line of
 * text on a dark ground for loading. All widgets are built once, and setState() picks texts,
 * colours and visibility for the given kind. The last arguments are kept or read back from the
 * widgets, so that a change of appearance can run setState() again with the same state. The retry
 * button only calls onRetry, when one is set.
 */
#include "MapStageState.h"

#include "MapDrawnButton.h"
#include "MapGlassPanel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSInk.h"
#include "design/SymbolRegistry.h"
#include "gallery/GalleryWidgetStyle.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

MapStageState::MapStageState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.stageState"));
  auto* outer = new QVBoxLayout(this);
  card_ = new MapGlassPanel(DSSurface::glassRect(20, std::nullopt, false));
  card_->setObjectName(QStringLiteral("map.stageState.card"));
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(26, 26, 26, 26);
  column->setSpacing(12);
  symbol_ = new QLabel;
  title_ = new QLabel;
  title_->setFont(DS::Font::system(16, QFont::DemiBold));
  detail_ = new QLabel;
  detail_->setFont(DS::Font::system(11.5));
  detail_->setWordWrap(true);
  detail_->setFixedWidth(kDetailWidth);
  detail_->setAlignment(Qt::AlignCenter);
  bar_ = new QProgressBar;
  bar_->setFixedWidth(220);
  bar_->setFixedHeight(4);
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  progress_ = new QLabel;
  progress_->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  // Prominent, tinted orange: the symbol and the title in white on the orange.
  retry_ = new MapDrawnButton;
  retry_->setObjectName(QStringLiteral("map.stageState.retry"));
  retry_->setText(QStringLiteral("重新读取 GPS"));
  retry_->setAccessibleName(retry_->text());
  const QFont retryFont = DS::Font::system(11.5, QFont::Medium);
  // Margin 12, symbol 12, gap 5, text, margin 12: a text 70 px wide makes 111. The text in draw
  // starts at 29 = 12 + 12 + 5, so both must change together.
  retry_->size = [this, retryFont] {
    return QSize(12 + 12 + 5 + int(std::ceil(QFontMetricsF(retryFont).horizontalAdvance(retry_->text()))) + 12, 28);
  };
  retry_->draw = [this, retryFont](QPainter& p, const QRectF& r) {
    QColor orange = DS::System::orange.current();
    if (retry_->isDown()) orange = orange.darker(112);
    QPainterPath shape;
    shape.addRoundedRect(r, 7, 7);
    p.fillPath(shape, orange);
    SymbolRegistry::paint(p, QRectF(12, r.center().y() - 6, 12, 12), QStringLiteral("arrow.clockwise"), Qt::white);
    p.setFont(retryFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(29, r.top(), r.width() - 29 - 12, r.height()), Qt::AlignLeft | Qt::AlignVCenter, retry_->text());
  };
  connect(retry_, &QAbstractButton::clicked, this, [this] {
    // Looked up at the click, so the callback may be set or replaced after construction.
    if (onRetry) onRetry();
  });
  for (QLabel* l : {symbol_, title_, detail_, progress_}) l->setTextFormat(Qt::PlainText);
  // The list type is spelled out because the pointers are of different classes and could not be
  // deduced to one type.
  for (QWidget* w : std::initializer_list<QWidget*>{symbol_, title_, detail_, bar_, progress_, retry_}) {
    column->addWidget(w, 0, Qt::AlignHCenter);
  }
  spinner_ = new DSActivitySpinner(28, QColor(255, 255, 255, 184));
  auto* loading = new QLabel(QStringLiteral("正在读拍摄位置…"));
  loading->setObjectName(QStringLiteral("map.stageState.loading"));
  loading->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.48);"));
  loading->setFont(DS::Font::system(11.5, QFont::Medium));
  // Card, spinner and loading line share this column between two stretches. Hidden widgets take no
  // room, so whichever is shown sits in the middle.
  outer->addStretch(1);
  outer->addWidget(card_, 0, Qt::AlignCenter);
  outer->addWidget(spinner_, 0, Qt::AlignCenter);
  outer->addWidget(loading, 0, Qt::AlignCenter);
  outer->addStretch(1);
  // A style sheet is not restyled by a palette change: the card follows the appearance here, or
  // it stays white in dark.
  connect(&Appearance::shared(), &Appearance::changed, this,
          [this] { setState(kind_, lastProgress_, progress_->text(), lastDetail_, !retry_->isHidden()); });
  setState(Kind::empty);
}

// Every call sets the whole state, so an argument left out falls back to its default and does not
// keep its earlier value. The detail is used for a failed read only; the other kinds have fixed
// texts.
void MapStageState::setState(Kind kind, double progress, const QString& progressLabel, const QString& detail, bool canRetry) {
  kind_ = kind;
  lastProgress_ = progress;
  lastDetail_ = detail;
  // The bar in orange on a faint track.
  bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; max-height: 4px; }"
                                     "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                          .arg(GalleryWidgetStyle::rgba(DS::System::label.withOpacity(0.12).current()),
                               GalleryWidgetStyle::rgba(DS::System::orange.current())));
  for (QLabel* label : {title_, detail_, progress_})
    DSInk::set(label, label == title_ ? DS::System::label : DS::System::secondaryLabel);
  const bool loading = kind == Kind::loading;
  card_->setVisible(!loading);
  spinner_->setVisible(loading);
  // The loading line has no member and is found by its object name, which must stay the same as in
  // the constructor.
  findChild<QLabel*>(QStringLiteral("map.stageState.loading"))->setVisible(loading);
  const bool reading = kind == Kind::reading;
  symbol_->setPixmap(SymbolRegistry::pixmap(reading ? QStringLiteral("location.magnifyingglass") : QStringLiteral("map"), 30,
                                            DS::System::orange.current(), devicePixelRatioF()));
  switch (kind) {
    case Kind::reading:
      title_->setText(QStringLiteral("正在读取拍摄位置"));
      detail_->setText(QStringLiteral("正在离线读取原片 EXIF 定位，完成后自动生成路线。"));
      break;
    case Kind::failed:
      // A read that failed is not an empty library: say what went wrong.
      title_->setText(QStringLiteral("未能读取带定位的照片"));
      detail_->setText(detail);
      break;
    case Kind::empty:
    // The card is hidden while loading, so its texts do not show then; they are set all the same,
    // which leaves no stale message behind.
    case Kind::loading:
      title_->setText(QStringLiteral("暂无带定位的照片"));
      detail_->setText(QStringLiteral("仅显示原片 EXIF 中包含 GPS 的照片，重新扫描后会自动出现。"));
      break;
  }
  // A wrapped text is as tall as its lines at the card's width: never cut under the card's edge.
  detail_->setFixedHeight(detail_->heightForWidth(kDetailWidth));
  bar_->setVisible(reading);
  progress_->setVisible(reading);
  // The bar runs from 0 to 1000: a progress of 0.4256 gives 425, and values outside 0–1 stop at
  // the ends.
  bar_->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
  progress_->setText(progressLabel);
  // Never offered while a read is under way, whatever the caller passes.
  retry_->setVisible(!reading && canRetry);
  // The dark ground is painted by this widget itself, so it needs a repaint to come and go with
  // the loading kind.
  update();
}

// While loading, the card's title is hidden and holds the empty text, so the visible line is
// returned instead.
QString MapStageState::title() const { return kind_ == Kind::loading ? QStringLiteral("正在读拍摄位置…") : title_->text(); }
// Tells the button's own flag, regardless of whether the card around it is shown.
bool MapStageState::retryShown() const { return !retry_->isHidden(); }

void MapStageState::paintEvent(QPaintEvent*) {
  // The card brings its own surface; only the white spinner and loading line need this dark
  // ground.
  if (kind_ != Kind::loading) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, int(255 * 0.92)));
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}
