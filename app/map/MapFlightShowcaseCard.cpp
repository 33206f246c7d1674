/*
 * Builds the route playback card once and afterwards only refills it. The constructor lays out the
 * photo button, the text column and the three playback buttons, and wires their clicks to the
 * callbacks. From then on setInputs stores a new set of values and refresh derives every text,
 * colour, icon and enabled state from it. The same refresh runs when the appearance changes, so
 * nothing shown depends on what was shown before. Playback state is never changed here: a click
 * only calls out, and the card changes when new inputs come in.
 */
#include "MapFlightShowcaseCard.h"

#include "MapPhotoImage.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Formats a colour for style sheets, alpha as a fraction with three decimals: opaque white becomes
// rgba(255,255,255,1.000).
QString rgba(QColor c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// The label is made without a parent; the layout it is added to gives it one, and with it an
// owner.
QLabel* plainLabel(const QFont& font) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);  // place names and file names are never markup
  label->setFont(font);
  return label;
}

// A round glass or accent button with a symbol; keyboard focus stays with the map.
QToolButton* roundButton(const QString& name, int side, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(side, side);
  return button;
}

}  // namespace

MapFlightShowcaseCard::MapFlightShowcaseCard(QWidget* parent) : DSSurfaceFrame(DSSurface::glassRect(16), parent) {
  setObjectName(QStringLiteral("map.showcase"));
  setPadding(QMargins(12, 9, 12, 9));
  auto* row = new QHBoxLayout(this);
  row->setSpacing(12);

  // The side of 0 is a placeholder, as this button is not square and gets its real size on the
  // next line.
  photoButton_ = roundButton(QStringLiteral("map.showcase.photo"), 0, this);
  photoButton_->setFixedSize(78, 58);
  photoButton_->setToolTip(QStringLiteral("预览照片（空格）"));
  photoButton_->setAccessibleName(QStringLiteral("预览照片"));
  auto* photoLayout = new QHBoxLayout(photoButton_);
  photoLayout->setContentsMargins(0, 0, 0, 0);
  image_ = new MapPhotoImage(QString(), 68, MapPhotoImage::ContentMode::fill, photoButton_);
  // The image covers the whole button, so it must let the mouse through or the button would never
  // see the click.
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  photoLayout->addWidget(image_);
  // The callback is tested at click time, so it may be set after construction, replaced later or
  // left empty.
  connect(photoButton_, &QToolButton::clicked, this, [this] {
    if (onPreview) onPreview();
  });
  row->addWidget(photoButton_);

  auto* texts = new QWidget(this);
  // The same width that refresh cuts the texts to. With no side margins in the column the labels
  // have all of it, so a change to one must reach the other.
  texts->setFixedWidth(kTextWidth);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  step_ = plainLabel(DS::Font::system(10, QFont::Bold, DS::Font::Design::Monospaced));
  step_->setObjectName(QStringLiteral("map.showcase.step"));
  chip_ = plainLabel(DS::Font::system(9.5, QFont::Medium));
  chip_->setContentsMargins(6, 1, 6, 1);
  header->addWidget(step_);
  header->addWidget(chip_);
  header->addStretch(1);
  column->addLayout(header);
  title_ = plainLabel(DS::Font::system(13, QFont::DemiBold, DS::Font::Design::Rounded));
  title_->setObjectName(QStringLiteral("map.showcase.title"));
  column->addWidget(title_);
  detail_ = plainLabel(DS::Font::system(10.5, QFont::Medium));
  detail_->setObjectName(QStringLiteral("map.showcase.detail"));
  column->addWidget(detail_);
  row->addWidget(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  prev_ = roundButton(QStringLiteral("map.showcase.prev"), 28, this);
  play_ = roundButton(QStringLiteral("map.showcase.play"), 30, this);
  next_ = roundButton(QStringLiteral("map.showcase.next"), 28, this);
  for (auto [button, text] : {std::pair{prev_, QStringLiteral("上一站")}, std::pair{next_, QStringLiteral("下一站")}}) {
    button->setToolTip(text);
    button->setAccessibleName(text);
  }
  connect(prev_, &QToolButton::clicked, this, [this] {
    if (onPrev) onPrev();
  });
  connect(play_, &QToolButton::clicked, this, [this] {
    if (onTogglePlay) onTogglePlay();
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    if (onNext) onNext();
  });
  buttons->addWidget(prev_);
  buttons->addWidget(play_);
  buttons->addWidget(next_);
  row->addLayout(buttons);
  // Colours are baked into style sheets and icons as plain values, so a change of appearance shows
  // only after they are built again.
  connect(&Appearance::shared(), &Appearance::changed, this, &MapFlightShowcaseCard::refresh);
  // Comes last because refresh touches the labels, buttons and image made above. With the default
  // inputs, one stop at index 0, both step buttons start disabled.
  refresh();
}

MapFlightShowcaseCard::~MapFlightShowcaseCard() = default;

// The index counts from zero and the text from one: index 2 of 5 reads "第 3/5 站". A total below 1
// is shown as 1, so an empty route never reads "1/0".
QString MapFlightShowcaseCard::stepText(int stepIndex, int totalSteps) {
  return QStringLiteral("徒步回放 · 第 ") + QString::number(stepIndex + 1) + QStringLiteral("/") +
         QString::number(std::max(totalSteps, 1)) + QStringLiteral(" 站");
}

// Trimming serves only the comparison, so a category padded with spaces is still recognised as
// blank or "未分类", while one that passes is returned as it was given.
std::optional<QString> MapFlightShowcaseCard::chipText(const MapPhotoPoint& photo) {
  const std::optional<QString> category = photo.aiCategory();
  if (!category || category->trimmed().isEmpty() || category->trimmed() == QStringLiteral("未分类")) return std::nullopt;
  return category;
}

// Gives an empty string when the photo has neither a capture date nor a camera model; a model of
// only spaces counts as missing.
QString MapFlightShowcaseCard::detailLine(const MapPhotoPoint& photo) {
  QStringList parts;
  if (photo.captureDate) parts << photo.timeLabel();
  if (photo.cameraModel && !photo.cameraModel->trimmed().isEmpty()) parts << photo.cameraModel->trimmed();
  return parts.join(QStringLiteral(" · "));
}

void MapFlightShowcaseCard::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  refresh();
}

// Safe to repeat with unchanged inputs: everything is set from inputs_ and the current colours.
// The order matters in one place, where the detail line's font has to be set before its text is
// measured.
void MapFlightShowcaseCard::refresh() {
  const QColor accent = DS::Color::accent.current();
  const QColor secondary = DS::System::secondaryLabel.current();
  // The path is handed over only when it differs, so a new hint or a colour change leaves the
  // picture alone.
  if (image_->path() != inputs_.photo.filePath) image_->setPath(inputs_.photo.filePath);
  step_->setText(stepText(inputs_.stepIndex, inputs_.totalSteps));
  step_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(accent)));
  const std::optional<QString> chip = chipText(inputs_.photo);
  chip_->setVisible(chip.has_value());
  chip_->setText(chip.value_or(QString()));
  chip_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px;")
                           .arg(rgba(secondary), rgba(DS::Color::accentSoft.current())));
  // An unknown place falls back to the photo's file name, so the title still identifies the stop.
  titleFull_ = inputs_.placeTitle.isEmpty() ? inputs_.photo.fileName : inputs_.placeTitle;
  // An empty hint counts as none, so the capture details stay instead of a blank line.
  hintShown_ = inputs_.statusHint && !inputs_.statusHint->isEmpty();
  detailFull_ = hintShown_ ? *inputs_.statusHint : detailLine(inputs_.photo);
  // A hint is a sentence and gets the regular face; time and camera are set in monospace. The two
  // differ in width, which is why elision below reads the font back from the label.
  detail_->setFont(hintShown_ ? DS::Font::system(10.5, QFont::Medium)
                              : DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  // One line each, ending in "…" where the 230-point column is too narrow; the whole as tooltip.
  for (auto [label, text] : {std::pair{title_, titleFull_}, std::pair{detail_, detailFull_}}) {
    // Text that fits comes back unchanged, and the comparison below then clears the tooltip,
    // including one left from an earlier stop.
    const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, kTextWidth);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
  }
  detail_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(hintShown_ ? accent : secondary)));

  const qreal dpr = devicePixelRatioF();
  const QColor label = DS::System::label.current();
  prev_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("backward.fill"), 10.5, label, dpr)));
  next_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("forward.fill"), 10.5, label, dpr)));
  play_->setIcon(QIcon(SymbolRegistry::pixmap(inputs_.isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                              11, Qt::white, dpr)));
  // Names what a click will do, not the present state, in step with the icon.
  const QString playText = inputs_.isPlaying ? QStringLiteral("停止回放") : QStringLiteral("开始回放");
  play_->setToolTip(playText);
  play_->setAccessibleName(playText);
  // The radius is half the button's 30-point side, which makes it a circle; the 28-point step
  // buttons use 14 for the same reason.
  play_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 15px; }").arg(rgba(accent)));
  const QString glass = QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(rgba(DS::Color::controlFill.current()), rgba(DS::Color::hairline.current()));
  prev_->setStyleSheet(glass);
  next_->setStyleSheet(glass);
  // Playback doesn't wrap around from here: with 5 stops, index 0 disables the previous button and
  // index 4 the next one.
  prev_->setEnabled(inputs_.stepIndex >= 1);
  next_->setEnabled(inputs_.stepIndex < inputs_.totalSteps - 1);
}

QString MapFlightShowcaseCard::titleText() const { return titleFull_; }
QString MapFlightShowcaseCard::detailText() const { return detailFull_; }
QString MapFlightShowcaseCard::shownTitle() const { return title_->text(); }
QString MapFlightShowcaseCard::shownDetail() const { return detail_->text(); }
QString MapFlightShowcaseCard::headerText() const { return step_->text(); }
// Asks isHidden rather than isVisible, so the answer holds even while the card itself is not on
// screen.
bool MapFlightShowcaseCard::chipVisible() const { return !chip_->isHidden(); }
