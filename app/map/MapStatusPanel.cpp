/*
 * Lays three labels in one row on glass and keeps their texts and colours in step with the
 * content. setContent writes the texts and calls restyle only when the state changes, while
 * restyle also runs on each Appearance change. text and placeText read back from the labels.
 */
#include "MapStatusPanel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSInk.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
void tone(QLabel* label, const DynamicColor& color) { DSInk::set(label, color); }
}  // namespace

MapStatusPanel::MapStatusPanel(QWidget* parent) : MapGlassPanel(DSSurface::glassRect(18, std::nullopt, false), parent) {
  setObjectName(QStringLiteral("map.status"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 11, 18, 11);
  row->setSpacing(6);
  // Holds the panel at the layout's size hint, so it grows and shrinks with its texts.
  row->setSizeConstraint(QLayout::SetFixedSize);
  camera_ = new QLabel;
  camera_->setObjectName(QStringLiteral("map.status.camera"));
  camera_->setFont(DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded));
  place_ = new QLabel;
  place_->setObjectName(QStringLiteral("map.status.place"));
  place_->setFont(camera_->font());
  line_ = new QLabel;
  line_->setObjectName(QStringLiteral("map.status.line"));
  for (QLabel* label : {camera_, place_, line_}) {
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 0, Qt::AlignVCenter);
  }
  connect(&Appearance::shared(), &Appearance::changed, this, &MapStatusPanel::restyle);
  restyle();
}

void MapStatusPanel::setContent(const QString& cameraLabel, const std::optional<QString>& placeName, State state,
                                const QString& stateText) {
  camera_->setText(cameraLabel);
  // A missing and an empty name both hide the label, so no lone separator is left.
  const bool place = placeName && !placeName->isEmpty();
  place_->setText(place ? QStringLiteral("· ") + *placeName : QString());
  place_->setVisible(place);
  line_->setText(stateText);
  // The constructor has already styled for counts, the initial state_, so a first call with counts
  // needs no restyle.
  if (state != state_) {
    state_ = state;
    restyle();
  }
  adjustSize();
}

QString MapStatusPanel::text() const {
  QString out = camera_->text();
  // isHidden reads the label's own flag, so the place is reported even while the panel is off
  // screen, when isVisible would be false.
  if (!place_->isHidden()) out += QLatin1Char(' ') + place_->text();
  return out + QStringLiteral("  ") + line_->text();
}

QString MapStatusPanel::placeText() const { return place_->isHidden() ? QString() : place_->text(); }

void MapStatusPanel::restyle() {
  tone(camera_, DS::System::label.withOpacity(0.86 / 0.85));
  tone(place_, DS::Color::accent);
  // Reading GPS: plain secondary; the library's places: accent; the counts: medium secondary.
  line_->setFont(DS::Font::system(11, state_ == State::counts ? QFont::Medium : QFont::Normal));
  tone(line_, state_ == State::importingLocations ? DS::Color::accent : DS::System::secondaryLabel);
}
