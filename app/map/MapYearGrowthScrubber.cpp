/*
 * Shows the year range of the map and reports the user's choices through two callbacks. A click or
 * drag only calls back; the page is expected to answer with setState(), which stores the values,
 * sets the springs' targets and refreshes the controls. The slider is moved both by the user and
 * by the thumb spring, and updating_ tells the two apart, so that moves made by the code are not
 * reported as choices.
 */
#include "MapYearGrowthScrubber.h"

#include "MapDrawnButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSInk.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <cmath>

namespace {
QFont growFont() { return DS::Font::system(11, QFont::DemiBold); }
QFont allFont(bool lit) { return DS::Font::system(10.5, lit ? QFont::DemiBold : QFont::Medium); }
}  // namespace

MapYearGrowthScrubber::MapYearGrowthScrubber(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.years"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(10);
  grow_ = new MapDrawnButton;
  grow_->setObjectName(QStringLiteral("map.years.grow"));
  grow_->size = [this] {
    // Left margin 10, symbol 10, gap 5, text, right margin 10: a text 44 wide gives 79. The
    // drawing below starts its text at 25 for the same reason, so the numbers must change
    // together.
    const int text = int(std::ceil(QFontMetricsF(growFont()).horizontalAdvance(growText())));
    return QSize(10 + 10 + 5 + text + 10, 24);
  };
  grow_->draw = [this](QPainter& p, const QRectF& r) {
    // Accent on its soft tint; white on the accent while growing.
    const QColor ink = growing_ ? QColor(Qt::white) : DS::Color::accent.current();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, growing_ ? DS::Color::accent.current() : DS::Color::accentSoft.current());
    SymbolRegistry::paint(p, QRectF(10, r.center().y() - 5, 10, 10), growSymbol(), ink);
    p.setFont(growFont());
    p.setPen(ink);
    p.drawText(QRectF(25, r.top(), r.width() - 25 - 10, r.height()), Qt::AlignLeft | Qt::AlignVCenter, growText());
  };
  all_ = new MapDrawnButton;
  all_->setObjectName(QStringLiteral("map.years.all"));
  all_->setText(QStringLiteral("全部"));
  all_->size = [this] {
    // Measured in the heavier font even when unlit, so the button keeps its width when the
    // highlight changes the weight.
    return QSize(7 + int(std::ceil(QFontMetricsF(allFont(true)).horizontalAdvance(all_->text()))) + 7, 22);
  };
  all_->draw = [this](QPainter& p, const QRectF& r) {
    // A spring can overshoot its target; the clamp keeps the opacity and the colour mix within
    // range.
    const qreal lit = std::clamp(allHighlight(), 0.0, 1.0);
    if (lit > 0) {
      QPainterPath capsule;
      capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
      p.fillPath(capsule, DS::Color::accentSoft.withOpacity(lit).current());
    }
    p.setFont(allFont(lit > 0.5));
    const QColor secondary = DS::System::secondaryLabel.current();
    const QColor accent = DS::Color::accent.current();
    // Mixes each channel in proportion to the highlight: at 0.25 the text is a quarter of the way
    // from the secondary colour to the accent.
    p.setPen(QColor::fromRgbF(secondary.redF() + (accent.redF() - secondary.redF()) * lit,
                              secondary.greenF() + (accent.greenF() - secondary.greenF()) * lit,
                              secondary.blueF() + (accent.blueF() - secondary.blueF()) * lit,
                              secondary.alphaF() + (accent.alphaF() - secondary.alphaF()) * lit));
    p.drawText(r, Qt::AlignCenter, all_->text());
  };
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("map.years.slider"));
  slider_->setFixedWidth(138);
  slider_->setSingleStep(1);
  range_ = new QLabel;
  range_->setObjectName(QStringLiteral("map.years.range"));
  range_->setMinimumWidth(56);
  range_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  range_->setFont(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced));
  slider_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(grow_);
  row->addWidget(all_);
  row->addWidget(slider_);
  row->addWidget(range_);
  connect(grow_, &QAbstractButton::clicked, this, [this] {
    if (onToggleGrow) onToggleGrow();
  });
  connect(all_, &QAbstractButton::clicked, this, [this] {
    // Does nothing while all years are already shown.
    if (selected_ && onSelectYear) onSelectYear(std::nullopt);
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    // Ignores changes made under updating_, such as spring steps and range updates; without this,
    // a gliding thumb would select every year it passes.
    if (!updating_ && onSelectYear) onSelectYear(yearForSliderValue(value, years_));
  });
  // "全部" clears the year inside a spring: the fill fades in and the thumb glides to the last year.
  allLit_ = new DSSpringValue(DSAnimation::spring(0.2, 0.85), [this] { all_->update(); }, this, 1);
  thumb_ = new DSSpringValue(DSAnimation::spring(0.2, 0.85), [this] {
    updating_ = true;
    // The spring runs in fractional years and the slider takes whole ones: 2021.6 sets 2022.
    slider_->setValue(int(std::lround(thumb_->value())));
    updating_ = false;
  }, this);
  connect(&Appearance::shared(), &Appearance::changed, this, &MapYearGrowthScrubber::refresh);
  // There are no years yet, so this first call just hides the capsule.
  refresh();
}

// Expects the years in ascending order. With 2019 to 2024, 2021.5 gives 2022, 2017 is raised to
// 2019, and 2024 gives none, so reaching the right end lifts the limit.
std::optional<int> MapYearGrowthScrubber::yearForSliderValue(double value, const std::vector<int>& years) {
  if (years.empty()) return std::nullopt;
  const int year = int(std::round(value));  // halves away from zero
  return year < years.back() ? std::optional(std::max(year, years.front())) : std::nullopt;
}

void MapYearGrowthScrubber::setState(const std::vector<int>& years, std::optional<int> selectedMaxYear,
                                     bool isGrowingYears) {
  // Only "全部" (a year cleared, nothing else changed) moves in a spring; a slider drag or a step
  // of the growth follows at once.
  const bool cleared = selected_ && !selectedMaxYear && years == years_ && !isGrowingYears && isVisible();
  // The fields are overwritten only after the comparison above, which needs the previous year and
  // list.
  years_ = years;
  selected_ = selectedMaxYear;
  growing_ = isGrowingYears;
  allLit_->setTarget(selected_ ? 0 : 1, cleared);
  refresh(cleared);
}

QString MapYearGrowthScrubber::growText() const { return growing_ ? QStringLiteral("停止点亮") : QStringLiteral("逐年点亮"); }
QString MapYearGrowthScrubber::growSymbol() const { return growing_ ? QStringLiteral("stop.fill") : QStringLiteral("sparkles"); }
QString MapYearGrowthScrubber::rangeText() const { return range_->text(); }
QColor MapYearGrowthScrubber::rangeColor() const { return range_->palette().color(QPalette::WindowText); }
int MapYearGrowthScrubber::sliderValue() const { return slider_->value(); }
qreal MapYearGrowthScrubber::allHighlight() const { return allLit_->value(); }

void MapYearGrowthScrubber::refresh(bool glide) {
  // A single year leaves nothing to choose. The early return also keeps front() and back() from
  // being called on an empty list.
  setVisible(years_.size() >= 2);
  if (years_.size() < 2) return;
  grow_->setToolTip(QStringLiteral("从 %1 年到 %2 年逐步在地图上点亮拍摄足迹与航线").arg(years_.front()).arg(years_.back()));
  grow_->setAccessibleName(growText());
  // The two captions can differ in width, so the layout has to ask for the size again.
  grow_->updateGeometry();
  grow_->update();
  all_->update();
  updating_ = true;
  // A narrower range can push the current value inward and emit valueChanged: at 2024, a new end
  // of 2022 moves it to 2022. The flag keeps that from counting as a choice.
  slider_->setRange(years_.front(), years_.back());
  updating_ = false;
  // Comes after the range, because the slider limits any value to the range it has. With no year
  // chosen the thumb rests at the last year.
  thumb_->setTarget(selected_.value_or(years_.back()), glide);
  DSInk::set(slider_, DS::Color::accent, QPalette::Highlight);  // the slider in the accent
  DSInk::set(range_, selected_ ? DS::Color::accent : DS::System::secondaryLabel);
  // A chosen 2021 reads "至 2021 年"; with none chosen, the years 2018 to 2024 read "2018–2024".
  range_->setText(selected_ ? QStringLiteral("至 %1 年").arg(*selected_)
                            : QStringLiteral("%1–%2").arg(years_.front()).arg(years_.back()));
}

void MapYearGrowthScrubber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The widget's own background is translucent, so this capsule is the surface behind the child
  // controls.
  DSSurface::glassCapsule(std::nullopt, false).paint(p, QRectF(rect()));
}
