#include "MapHeaderPill.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}
}  // namespace

MapHeaderPill::MapHeaderPill(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("map.pill"));
  setFixedHeight(28);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(7);
  bar_ = new QProgressBar;
  bar_->setObjectName(QStringLiteral("map.pill.bar"));
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(5);
  symbol_ = new QLabel;
  main_ = new QLabel;
  dot_ = new QLabel(QStringLiteral("·"));
  detail_ = new QLabel;
  for (QLabel* l : {main_, dot_, detail_}) l->setTextFormat(Qt::PlainText);
  row->addWidget(bar_, 0, Qt::AlignVCenter);
  row->addWidget(symbol_);
  row->addWidget(main_);
  row->addWidget(dot_);
  row->addWidget(detail_);
  showSummary(0, 0, 0);
  // A widget with a style sheet of its own hears no palette change of the application: the
  // appearance is followed here, or the chip keeps its light fill under dark texts.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { restyle(); });
}

void MapHeaderPill::showProgress(double fraction, int barWidth, const QString& label) {
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  bar_->setFixedWidth(barWidth);
  bar_->setValue(int(std::lround(f * 1000)));
  bar_->show();
  symbol_->hide();
  dot_->hide();
  detail_->hide();
  main_->setText(label);
  if (!tinted_) {
    main_->setFont(DS::Font::mono());
    tinted_ = true;
    restyle();
  }
}

void MapHeaderPill::showSummary(qint64 routeDays, qint64 totalDays, qint64 totalPhotos) {
  bar_->hide();
  symbol_->show();
  dot_->show();
  detail_->show();
  // Plain numbers, no digit grouping: the pill is read at a glance.
  main_->setText(QString::number(routeDays) + QStringLiteral(" 天有路线"));
  detail_->setText(QStringLiteral("共 ") + QString::number(totalDays) + QStringLiteral(" 天 · ") +
                   QString::number(totalPhotos) + QStringLiteral(" 张"));
  if (tinted_ || !styled_) {
    main_->setFont(DS::Font::system(11, QFont::Medium));
    detail_->setFont(DS::Font::system(11));
    tinted_ = false;
    restyle();
  }
}

QString MapHeaderPill::text() const {
  if (!bar_->isHidden()) return main_->text();
  return main_->text() + QStringLiteral(" · ") + detail_->text();
}

bool MapHeaderPill::showsProgress() const { return !bar_->isHidden(); }
int MapHeaderPill::progressValue() const { return bar_->value(); }

void MapHeaderPill::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // Setting the style sheet changes the palette again: only an outside change restyles.
  if (event->type() == QEvent::PaletteChange && !restyling_) restyle();
}

void MapHeaderPill::restyle() {
  // Style sheets are dear to apply: only when the look changes, not with every new figure.
  restyling_ = true;
  styled_ = true;
  const QColor accent = DS::Color::accent.current();
  symbol_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("calendar.day.timeline.left"), 12, accent, devicePixelRatioF()));
  const QColor fill = tinted_ ? DS::Color::accentSoft.current() : DS::Color::subtleFill.current();
  const QColor border = tinted_ ? DS::Color::accentBorder.current() : DS::Color::hairline.current();
  setStyleSheet(QStringLiteral("MapHeaderPill { background: %1; border: 1px solid %2; border-radius: 14px; }"
                               "QLabel { background: transparent; border: none; }"
                               "QProgressBar { background: %3; border: none; border-radius: 2px; }"
                               "QProgressBar::chunk { background: %4; border-radius: 2px; }")
                    .arg(rgba(fill), rgba(border), rgba(DS::Color::hairline.current()), rgba(accent)));
  main_->setStyleSheet(tinted_ ? QStringLiteral("color: %1;").arg(rgba(accent)) : QString());
  dot_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  detail_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  restyling_ = false;
}
