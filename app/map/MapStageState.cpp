#include "MapStageState.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"
#include "gallery/GalleryWidgetStyle.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

MapStageState::MapStageState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.stageState"));
  auto* outer = new QVBoxLayout(this);
  card_ = new QWidget;
  card_->setObjectName(QStringLiteral("map.stageState.card"));
  card_->setAttribute(Qt::WA_StyledBackground);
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
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  progress_ = new QLabel;
  progress_->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  retry_ = new QPushButton(QStringLiteral("重新读取 GPS"));
  retry_->setFocusPolicy(Qt::NoFocus);
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (onRetry) onRetry();
  });
  for (QLabel* l : {symbol_, title_, detail_, progress_}) l->setTextFormat(Qt::PlainText);
  for (QWidget* w : std::initializer_list<QWidget*>{symbol_, title_, detail_, bar_, progress_, retry_}) {
    column->addWidget(w, 0, Qt::AlignHCenter);
  }
  spinner_ = new DSActivitySpinner(28, QColor(255, 255, 255, 184));
  auto* loading = new QLabel(QStringLiteral("正在读拍摄位置…"));
  loading->setObjectName(QStringLiteral("map.stageState.loading"));
  loading->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.48);"));
  loading->setFont(DS::Font::system(11.5, QFont::Medium));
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

void MapStageState::setState(Kind kind, double progress, const QString& progressLabel, const QString& detail, bool canRetry) {
  kind_ = kind;
  lastProgress_ = progress;
  lastDetail_ = detail;
  card_->setStyleSheet(QStringLiteral("#map\\.stageState\\.card { background: %1; border-radius: 20px; }")
                           .arg(GalleryWidgetStyle::rgba(DS::Color::cardFill.current())));
  for (QLabel* label : {title_, detail_}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, label == title_ ? DS::System::label.current() : DS::System::secondaryLabel.current());
    label->setPalette(palette);
  }
  const bool loading = kind == Kind::loading;
  card_->setVisible(!loading);
  spinner_->setVisible(loading);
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
    case Kind::loading:
      title_->setText(QStringLiteral("暂无带定位的照片"));
      detail_->setText(QStringLiteral("仅显示原片 EXIF 中包含 GPS 的照片，重新扫描后会自动出现。"));
      break;
  }
  // A wrapped text is as tall as its lines at the card's width: never cut under the card's edge.
  detail_->setFixedHeight(detail_->heightForWidth(kDetailWidth));
  bar_->setVisible(reading);
  progress_->setVisible(reading);
  bar_->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
  progress_->setText(progressLabel);
  retry_->setVisible(!reading && canRetry);
  update();
}

QString MapStageState::title() const { return kind_ == Kind::loading ? QStringLiteral("正在读拍摄位置…") : title_->text(); }
bool MapStageState::retryShown() const { return !retry_->isHidden(); }

void MapStageState::paintEvent(QPaintEvent*) {
  if (kind_ != Kind::loading) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, int(255 * 0.92)));
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}
