#include "MapYearGrowthScrubber.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cmath>

MapYearGrowthScrubber::MapYearGrowthScrubber(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.years"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(10);
  grow_ = new QPushButton;
  grow_->setFixedHeight(24);
  all_ = new QPushButton(QStringLiteral("全部"));
  all_->setFixedHeight(22);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setFixedWidth(138);
  slider_->setSingleStep(1);
  range_ = new QLabel;
  range_->setMinimumWidth(56);
  range_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QWidget* w : {static_cast<QWidget*>(grow_), static_cast<QWidget*>(all_), static_cast<QWidget*>(slider_)}) {
    w->setFocusPolicy(Qt::NoFocus);
  }
  row->addWidget(grow_);
  row->addWidget(all_);
  row->addWidget(slider_);
  row->addWidget(range_);
  connect(grow_, &QPushButton::clicked, this, [this] {
    if (onToggleGrow) onToggleGrow();
  });
  connect(all_, &QPushButton::clicked, this, [this] {
    if (selected_ && onSelectYear) onSelectYear(std::nullopt);
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (!updating_ && onSelectYear) onSelectYear(yearForSliderValue(value, years_));
  });
  // Its buttons' colours are the appearance's accent, written into their style sheets.
  connect(&Appearance::shared(), &Appearance::changed, this, &MapYearGrowthScrubber::refresh);
  refresh();
}

std::optional<int> MapYearGrowthScrubber::yearForSliderValue(double value, const std::vector<int>& years) {
  if (years.empty()) return std::nullopt;
  const int year = int(std::round(value));  // halves away from zero
  return year < years.back() ? std::optional(std::max(year, years.front())) : std::nullopt;
}

void MapYearGrowthScrubber::setState(const std::vector<int>& years, std::optional<int> selectedMaxYear,
                                     bool isGrowingYears) {
  years_ = years;
  selected_ = selectedMaxYear;
  growing_ = isGrowingYears;
  refresh();
}

QString MapYearGrowthScrubber::growText() const { return grow_->text(); }
QString MapYearGrowthScrubber::rangeText() const { return range_->text(); }
int MapYearGrowthScrubber::sliderValue() const { return slider_->value(); }

void MapYearGrowthScrubber::refresh() {
  setVisible(years_.size() >= 2);
  if (years_.size() < 2) return;
  const QString accent = DS::Color::accent.current().name(QColor::HexArgb);
  const QString soft = DS::Color::accentSoft.current().name(QColor::HexArgb);
  grow_->setText(growing_ ? QStringLiteral("停止点亮") : QStringLiteral("逐年点亮"));
  grow_->setStyleSheet(growing_ ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px; "
                                                 "padding: 0 10px; font-weight: 600; }")
                                      .arg(accent)
                                : QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                                                 "padding: 0 10px; font-weight: 600; }")
                                      .arg(accent, soft));
  grow_->setToolTip(QStringLiteral("从 %1 年到 %2 年逐步在地图上点亮拍摄足迹与航线").arg(years_.front()).arg(years_.back()));
  all_->setStyleSheet(!selected_ ? QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 11px; "
                                                  "padding: 0 7px; font-weight: 600; }")
                                       .arg(accent, soft)
                                 : QStringLiteral("QPushButton { background: transparent; border: none; padding: 0 7px; }"));
  updating_ = true;
  slider_->setRange(years_.front(), years_.back());
  slider_->setValue(selected_.value_or(years_.back()));
  updating_ = false;
  range_->setText(selected_ ? QStringLiteral("至 %1 年").arg(*selected_)
                            : QStringLiteral("%1–%2").arg(years_.front()).arg(years_.back()));
}
