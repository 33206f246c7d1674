/*
 * Lets the user settle a position for photos that lack GPS and write it to them. The store holds
 * the state: a click or an edit here calls the store, its signals run the refresh methods, and
 * each of those reads the store again and redraws its own part of the panel. What the program
 * itself puts into the controls must not return to the store as if the user had entered it, so
 * those updates block signals or rely on signals that only user input emits. Choosing a clue or a
 * search result goes through springThrough, which pictures the old content, applies the change and
 * leaves pickStep to fade the pictures out frame by frame.
 */
#include "MapGPSActionControls.h"

#include "MapGPSAssistStore.h"
#include "MapGPSCapsuleButton.h"
#include "MapGPSCircleButton.h"
#include "MapGPSPalette.h"
#include "MapGPSRowButton.h"
#include "design/Appearance.h"
#include "design/DSInk.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSScaleFadeEffect.h"
#include "design/DSSpringValue.h"
#include "design/SymbolRegistry.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The candidate's spring: the position it gives comes in with it.
DSAnimation candidateSpring() { return DSAnimation::spring(0.34, 0.78); }

// Draws `w` at `opacity`; at full strength without the effect's extra pass.
void fade(QWidget* w, qreal opacity) {
  if (opacity >= 1) {
    // Setting no effect also deletes the old one, because the widget owns it. The next fade below
    // full strength therefore finds none and makes a new one.
    w->setGraphicsEffect(nullptr);
    return;
  }
  // An effect from an earlier frame is reused, so a running fade does not build a new one at each
  // step.
  auto* effect = qobject_cast<DSScaleFadeEffect*>(w->graphicsEffect());
  if (!effect) {
    effect = new DSScaleFadeEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(std::max(0.0, opacity));
}

QString rgba(const QColor& c) {
  // Alpha is written as a fraction with three decimals: black at 0.05 becomes rgba(0,0,0,0.050).
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// A box with a rounded fill (and an outline) behind its children, by object name.
QString boxStyle(const QString& name, const QColor& fill, qreal radius, const QColor& stroke = {}, qreal strokeWidth = 0) {
  // A dot in a style sheet selector starts a class match, so the dots of the object name are
  // escaped: map.gps.route is matched as #map\.gps\.route. Unescaped, the rule would not find its
  // box.
  QString style = QStringLiteral("#%1 { background: %2; border-radius: %3px; ")
                      .arg(QString(name).replace(QLatin1Char('.'), QStringLiteral("\\.")), rgba(fill))
                      .arg(radius);
  // The default stroke is an invalid colour, which means no border at all.
  if (stroke.isValid()) style += QStringLiteral("border: %1px solid %2; ").arg(strokeWidth).arg(rgba(stroke));
  return style + QStringLiteral("}");
}

// A text's ink, for labels and fields alike, following the appearance.
void setInk(QWidget* w, const DynamicColor& ink) {
  // Labels draw with the WindowText role and line edits with Text. Setting both lets callers
  // ignore which kind of widget they hold.
  DSInk::set(w, ink, QPalette::WindowText);
  DSInk::set(w, ink, QPalette::Text);
}

QLabel* symbolLabel(qreal side) {
  auto* l = new QLabel;
  // A fractional side is rounded up so the symbol is not cut: 11.5 gives a label 12 wide. The
  // label starts empty and without a parent; the layout it is added to adopts it, and
  // refreshColors gives it its picture.
  l->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// The look of one of the two mode buttons. refresh gives one button the on look and the other the
// off look, so size and corners are the same in both and only ink, fill and font weight tell them
// apart.
MapGPSCapsuleButton::Look modeLook(bool on) {
  MapGPSCapsuleButton::Look look;
  look.ink = on ? DynamicColor{{1, 1, 1, 1}, {1, 1, 1, 1}} : DS::System::secondaryLabel;
  look.fill = on ? DS::Color::accent : MapGPSPalette::primary(0.055f);
  look.font = DS::Font::system(11, on ? QFont::DemiBold : QFont::Medium);
  look.symbolSide = 11;
  look.height = 32;
  look.cornerRadius = 12;
  look.stretches = true;
  return look;
}

}  // namespace

// The store is kept by reference and has to outlive this widget. The sections are built from top
// to bottom, and the refresh calls come last because they touch widgets from all over the panel.
MapGPSActionControls::MapGPSActionControls(MapGPSAssistStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.gps.pick"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  // The clues of the focused photo: its scenes, a summary, candidates to click.
  clues_ = new QWidget;
  clues_->setObjectName(QStringLiteral("map.gps.clues"));
  // Has the box style set in refreshColors painted behind the children of this plain container.
  clues_->setAttribute(Qt::WA_StyledBackground);
  auto* cluesLayout = new QVBoxLayout(clues_);
  cluesLayout->setContentsMargins(11, 11, 11, 11);
  cluesLayout->setSpacing(8);
  auto* cluesHeader = new QHBoxLayout;
  cluesHeader->setSpacing(5);
  auto* sparkles = symbolLabel(11);
  // No field keeps this label. refreshColors finds it by this name to give it its picture, so the
  // two must change together.
  sparkles->setObjectName(QStringLiteral("map.gps.clues.symbol"));
  cluesTitle_ = new QLabel(QStringLiteral("AI 场景关联与地标推荐"));
  cluesTitle_->setObjectName(QStringLiteral("map.gps.clues.title"));
  cluesTitle_->setFont(DS::Font::system(11.5, QFont::DemiBold, DS::Font::Design::Rounded));
  cluesSpinner_ = new DSActivitySpinner(11, DS::System::secondaryLabel);
  clueTags_ = new QLabel;
  clueTags_->setObjectName(QStringLiteral("map.gps.clues.tags"));
  clueTags_->setFont(DS::Font::system(9.5, QFont::Medium));
  cluesHeader->addWidget(sparkles);
  cluesHeader->addWidget(cluesTitle_);
  cluesHeader->addStretch();
  cluesHeader->addWidget(cluesSpinner_);
  cluesHeader->addWidget(clueTags_);
  cluesLayout->addLayout(cluesHeader);
  clueSummary_ = new QLabel;
  clueSummary_->setObjectName(QStringLiteral("map.gps.clues.summary"));
  clueSummary_->setWordWrap(true);
  clueSummary_->setFont(DS::Font::system(10.5));
  cluesLayout->addWidget(clueSummary_);
  // Empty here; refreshClues fills it with one row per candidate and empties it again before each
  // rebuild.
  clueRows_ = new QVBoxLayout;
  clueRows_->setSpacing(5);
  cluesLayout->addLayout(clueRows_);
  layout->addWidget(clues_);
  connect(&store_, &MapGPSAssistStore::aiAnalysisChanged, this, &MapGPSActionControls::refreshClues);

  // The chosen position.
  auto* chosenRow = new QHBoxLayout;
  chosenRow->setSpacing(9);
  pinIcon_ = symbolLabel(26);
  pinIcon_->setObjectName(QStringLiteral("map.gps.pick.icon"));
  chosenRow->addWidget(pinIcon_, 0, Qt::AlignTop);
  chosenText_ = new QWidget;
  auto* chosen = new QVBoxLayout(chosenText_);
  chosen->setContentsMargins(0, 0, 0, 0);
  chosen->setSpacing(2);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("map.gps.pick.title"));
  title_->setWordWrap(true);
  detail_ = new QLabel;
  detail_->setObjectName(QStringLiteral("map.gps.pick.detail"));
  detail_->setFont(DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced));
  chosen->addWidget(title_);
  chosen->addWidget(detail_);
  chosenRow->addWidget(chosenText_, 1);
  layout->addLayout(chosenRow);

  // How the map sets it.
  auto* modes = new QHBoxLayout;
  modes->setSpacing(8);
  panMode_ = new MapGPSCapsuleButton(QStringLiteral("hand.draw.fill"), QStringLiteral("触控板拖图定中心"), modeLook(true));
  panMode_->setObjectName(QStringLiteral("map.gps.mode.pan"));
  clickMode_ = new MapGPSCapsuleButton(QStringLiteral("cursorarrow.click.2"), QStringLiteral("点击地图落点"), modeLook(false));
  clickMode_->setObjectName(QStringLiteral("map.gps.mode.click"));
  for (MapGPSCapsuleButton* mode : {panMode_, clickMode_}) mode->setFillMotion(DSAnimation::spring(0.3, 0.8));
  modes->addWidget(panMode_, 1);
  modes->addWidget(clickMode_, 1);
  layout->addLayout(modes);
  // A click only tells the store. Which button looks chosen is decided in refresh, which runs when
  // the store reports the mode changed.
  connect(panMode_, &QAbstractButton::clicked, this, [this] { store_.setTrackpadPanPickMode(true); });
  connect(clickMode_, &QAbstractButton::clicked, this, [this] { store_.setTrackpadPanPickMode(false); });

  // The slider along the way between the anchors.
  route_ = new QWidget;
  route_->setObjectName(QStringLiteral("map.gps.route"));
  route_->setAttribute(Qt::WA_StyledBackground);
  auto* routeLayout = new QVBoxLayout(route_);
  routeLayout->setContentsMargins(11, 8, 11, 8);
  routeLayout->setSpacing(5);
  auto* ends = new QHBoxLayout;
  ends->setSpacing(3);
  const QFont endFont = DS::Font::system(9.5, QFont::DemiBold);
  routeBeforeDot_ = symbolLabel(7);
  routeBefore_ = new QLabel;
  routeBefore_->setFont(endFont);
  routeBefore_->setObjectName(QStringLiteral("map.gps.route.before"));
  routeHint_ = new QLabel(QStringLiteral("沿 AI 推测路线滑动微调"));
  routeHint_->setObjectName(QStringLiteral("map.gps.route.hint"));
  routeHint_->setFont(DS::Font::system(9.5, QFont::Medium));
  routeAfterDot_ = symbolLabel(7);
  routeAfter_ = new QLabel;
  routeAfter_->setFont(endFont);
  routeAfter_->setObjectName(QStringLiteral("map.gps.route.after"));
  ends->addWidget(routeBeforeDot_);
  ends->addWidget(routeBefore_);
  ends->addStretch();
  ends->addWidget(routeHint_);
  ends->addStretch();
  ends->addWidget(routeAfterDot_);
  ends->addWidget(routeAfter_);
  routeLayout->addLayout(ends);
  routeSlider_ = new QSlider(Qt::Horizontal);
  routeSlider_->setObjectName(QStringLiteral("map.gps.route.slider"));
  routeSlider_->setAccessibleName(QStringLiteral("沿 AI 推测路线滑动微调"));
  // The slider counts in thousandths of the way, since it holds whole numbers only: 250 stands for
  // a progress of 0.25. An arrow key thus moves it by one hundredth of the way and a page step by
  // a tenth.
  routeSlider_->setRange(0, 1000);
  routeSlider_->setSingleStep(10);
  routeSlider_->setPageStep(100);
  // It takes the keyboard (and, once focused, the wheel): a position can be tuned without a drag.
  routeSlider_->setFocusPolicy(Qt::StrongFocus);
  routeLayout->addWidget(routeSlider_);
  layout->addWidget(route_);
  // The store's progress is shown with signals blocked, so every change here is the user's.
  connect(routeSlider_, &QSlider::valueChanged, this, [this](int value) { store_.scrubAlongInferredRoute(value / 1000.0); });
  connect(&store_, &MapGPSAssistStore::routeChanged, this, &MapGPSActionControls::refreshRoute);

  // The place search: typing searches after a pause, Return at once; a result is the position.
  searchBox_ = new QWidget;
  searchBox_->setObjectName(QStringLiteral("map.gps.search.box"));
  searchBox_->setAttribute(Qt::WA_StyledBackground);
  searchBox_->setFixedHeight(34);
  auto* searchRow = new QHBoxLayout(searchBox_);
  searchRow->setContentsMargins(12, 0, 12, 0);
  searchRow->setSpacing(7);
  searching_ = new DSActivitySpinner(11.5, DS::System::secondaryLabel);
  searching_->setObjectName(QStringLiteral("map.gps.search.state"));
  globe_ = symbolLabel(11.5);
  globe_->setObjectName(QStringLiteral("map.gps.search.globe"));
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("map.gps.search"));
  search_->setFrame(false);
  search_->setFont(DS::Font::system(11.5));
  search_->setPlaceholderText(QStringLiteral("全球搜索景点、街道、城市（支持中/英/日文）…"));
  clearSearch_ = new MapGPSCircleButton(QStringLiteral("xmark.circle.fill"),
                                        {.diameter = 16, .symbolSide = 12, .ink = DS::System::tertiaryLabel,
                                         .fill = DynamicColor{{0, 0, 0, 0}, {0, 0, 0, 0}},
                                         .disabledFill = DynamicColor{{0, 0, 0, 0}, {0, 0, 0, 0}}});
  clearSearch_->setObjectName(QStringLiteral("map.gps.search.clear"));
  clearSearch_->setHelp(QStringLiteral("清除搜索"));
  // Spinner and globe share the place at the left of the field; refreshResults shows one of them
  // at a time.
  searchRow->addWidget(searching_);
  searchRow->addWidget(globe_);
  searchRow->addWidget(search_, 1);
  searchRow->addWidget(clearSearch_);
  layout->addWidget(searchBox_);
  // textEdited is emitted for the user's typing but not for setText, so refreshResults can put the
  // store's query into the field without starting another search.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    store_.setSearchQuery(text);
    const QString trimmed = text.trimmed();
    // Spaces around the text do not count. Two characters or more search, an empty field clears
    // the results, and a single character does neither.
    if (trimmed.size() > 1) {
      store_.performPlaceSearch(true);
    } else if (trimmed.isEmpty()) {
      store_.clearSearchResults();
    }
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] { store_.performPlaceSearch(false); });
  connect(clearSearch_, &QAbstractButton::clicked, this, [this] {
    // The field itself is not touched here. refreshResults empties it when it finds that its text
    // differs from the store's query.
    store_.setSearchQuery(QString());
    store_.clearSearchResults();
  });
  results_ = new QWidget;
  results_->setObjectName(QStringLiteral("map.gps.search.results"));
  results_->setAttribute(Qt::WA_StyledBackground);
  resultsLayout_ = new QVBoxLayout(results_);
  resultsLayout_->setContentsMargins(5, 5, 5, 5);
  resultsLayout_->setSpacing(2);
  results_->hide();
  layout->addWidget(results_);
  // Stands in for the results after they are hidden. It is in the layout right below them, so it
  // holds their space open while pickStep shrinks it; aligned to the top, its picture is cut from
  // below.
  resultsWas_ = new QLabel;
  resultsWas_->setObjectName(QStringLiteral("map.gps.search.resultsLeaving"));
  resultsWas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  resultsWas_->hide();
  layout->addWidget(resultsWas_);
  connect(&store_, &MapGPSAssistStore::searchChanged, this, &MapGPSActionControls::refreshResults);

  // Write options: a local cluster's files only.
  writeFiles_ = new QCheckBox(QStringLiteral("同步无损写入原图 EXIF（RAW、HEIC 自动生成 .xmp）"));
  writeFiles_->setObjectName(QStringLiteral("map.gps.write.exif"));
  writeFiles_->setFocusPolicy(Qt::NoFocus);
  writeFiles_->setFont(DS::Font::system(10.5));
  connect(writeFiles_, &QCheckBox::toggled, this, [this](bool on) { store_.setWriteEXIFToDisk(on); });
  layout->addWidget(writeFiles_);
  filmTimes_ = new QCheckBox;
  filmTimes_->setObjectName(QStringLiteral("map.gps.write.film"));
  filmTimes_->setFocusPolicy(Qt::NoFocus);
  filmTimes_->setFont(DS::Font::system(10.5, QFont::Medium));
  connect(filmTimes_, &QCheckBox::toggled, this, [this](bool on) { store_.setSyncFilmCaptureTime(on); });
  layout->addWidget(filmTimes_);

  MapGPSCapsuleButton::Look writeLook;
  writeLook.ink = DynamicColor{{1, 1, 1, 1}, {1, 1, 1, 1}};
  writeLook.fill = DS::Color::accent;
  writeLook.font = DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded);
  writeLook.symbolSide = 11.5;
  writeLook.height = 36;
  writeLook.cornerRadius = 12;
  writeLook.stretches = true;
  write_ = new MapGPSCapsuleButton(QStringLiteral("location.fill"), QStringLiteral("写入 GPS"), writeLook);
  write_->setObjectName(QStringLiteral("map.gps.write"));
  write_->setFillMotion(DSAnimation::spring(0.32, 0.65));
  connect(write_, &QAbstractButton::clicked, this, [this] {
    // A click that comes while a write is running is dropped, so a second write cannot start from
    // here.
    if (!store_.isWriting()) store_.writeSelectedPhotos();
  });
  layout->addWidget(write_);

  // Child of the panel but in no layout, so it can lie exactly over the chosen text while that
  // fades in. It lets the mouse through to what is below.
  chosenWas_ = new QLabel(this);
  chosenWas_->setAttribute(Qt::WA_TransparentForMouseEvents);
  chosenWas_->hide();
  // Runs from 0, where the old pictures are at full strength, to 1, where they are gone; it rests
  // at 1. It is made after both picture labels because pickStep uses them.
  picking_ = new DSSpringValue(candidateSpring(), [this] { pickStep(); }, this, 1);

  // One slot serves all these signals because refresh reads everything anew. It does not matter
  // which signal comes first or whether several come for one change.
  for (auto signal : {&MapGPSAssistStore::pickedCoordinateChanged, &MapGPSAssistStore::trackpadPanPickModeChanged,
                      &MapGPSAssistStore::selectedPhotosChanged, &MapGPSAssistStore::selectedClusterIDChanged,
                      &MapGPSAssistStore::writingChanged, &MapGPSAssistStore::writeOptionsChanged,
                      &MapGPSAssistStore::pickedPlaceNameChanged, &MapGPSAssistStore::clustersChanged}) {
    connect(&store_, signal, this, &MapGPSActionControls::refresh);
  }
  // The route strip also depends on the selected cluster's anchors, so it follows the selection as
  // well as the route.
  connect(&store_, &MapGPSAssistStore::selectedClusterIDChanged, this, &MapGPSActionControls::refreshRoute);
  // Style sheet text and symbol pictures hold the colours of the moment they were made, so a
  // change of appearance has to make them again.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    refreshColors();
    refreshClues();
    refreshResults();
    refreshRoute();
  });
  refreshColors();
  refresh();
  refreshResults();
  refreshRoute();
  refreshClues();
}

void MapGPSActionControls::refreshColors() {
  const QColor accent = DS::Color::accent.current();
  // One sheet on the panel styles each box by its object name. A background without such a
  // selector would spread to the children too.
  setStyleSheet(boxStyle(clues_->objectName(), DS::Color::accentSoft.withOpacity(0.28).current(), 14,
                         DS::Color::accentBorder.withOpacity(0.55).current(), 0.6) +
                boxStyle(route_->objectName(), DS::Color::accentSoft.withOpacity(0.45).current(), 12) +
                boxStyle(searchBox_->objectName(), MapGPSPalette::primary(0.05f).current(), 12) +
                boxStyle(results_->objectName(), MapGPSPalette::primary(0.04f).current(), 12) +
                QStringLiteral("#map\\.gps\\.search { background: transparent; }") +
                QStringLiteral("#map\\.gps\\.route\\.slider::handle:horizontal { background: %1; }").arg(rgba(accent)));
  const qreal dpr = devicePixelRatioF();
  const auto findSymbol = [this](const char* name) { return findChild<QLabel*>(QLatin1String(name)); };
  if (QLabel* s = findSymbol("map.gps.clues.symbol")) s->setPixmap(SymbolRegistry::pixmap(QStringLiteral("sparkles"), 11, accent, dpr));
  // The chosen position's pin in its soft circle.
  QPixmap pin(QSize(26, 26) * dpr);
  // The pixmap has 52 by 52 pixels at a ratio of 2, but with the ratio set the painter below still
  // works in 26 by 26 points.
  pin.setDevicePixelRatio(dpr);
  pin.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the pixmap before the label
    // takes it.
    QPainter p(&pin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::accentSoft.current());
    p.drawEllipse(QRectF(0, 0, 26, 26));
    // A side of 12 inside 26 leaves 7 on each side, which centres the symbol in the circle.
    SymbolRegistry::paint(p, QRectF(7, 7, 12, 12), QStringLiteral("mappin.and.ellipse"), accent);
  }
  pinIcon_->setPixmap(pin);
  QColor globe = accent;
  globe.setAlphaF(0.85f);
  globe_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("globe.asia.australia.fill"), 11.5, globe, dpr));
  // The two anchor colours are the same in light and dark, and each dot matches the text beside
  // it.
  routeBeforeDot_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("circle.fill"), 7, MapGPSPalette::previous, dpr));
  routeAfterDot_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("circle.fill"), 7, MapGPSPalette::next, dpr));
  setInk(routeBefore_, DynamicColor::fixed(MapGPSPalette::previous));
  setInk(routeAfter_, DynamicColor::fixed(MapGPSPalette::next));
  // Secondary ink of the appearance in effect: readable on the dark wash too.
  const DynamicColor& secondary = DS::System::secondaryLabel;
  setInk(routeHint_, secondary);
  setInk(clueTags_, secondary);
  setInk(clueSummary_, secondary);
  setInk(detail_, secondary);
  setInk(writeFiles_, secondary);
  setInk(filmTimes_, DS::Color::accent);
  setInk(cluesTitle_, DS::System::label);
  setInk(search_, DS::System::label);
  DSInk::set(routeSlider_, DS::Color::accent, QPalette::Highlight);
}

QList<MapGPSRowButton*> MapGPSActionControls::clueButtons() const {
  // The pointers are good only until the next refreshClues, which deletes the rows.
  return clues_->findChildren<MapGPSRowButton*>(QStringLiteral("map.gps.clue"));
}

void MapGPSActionControls::refreshClues() {
  // Taking an item out of a layout hands over the item but does not delete its widget, so both are
  // deleted here. Otherwise old rows would stay on the panel, outside the layout.
  while (QLayoutItem* item = clueRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::optional<GPSPhotoAIAnalysis>& analysis = store_.aiAnalysis();
  // The header's right: a spinner while reading, else the first three scenes.
  cluesSpinner_->setVisible(store_.isAnalyzingAI());
  const QStringList tags = analysis ? analysis->zhSceneTags.mid(0, 3) : QStringList{};
  // The tags give way to the spinner while the store is analysing, even if tags from an earlier
  // analysis are still there.
  clueTags_->setVisible(!store_.isAnalyzingAI() && !tags.isEmpty());
  clueTags_->setText(tags.join(QStringLiteral(" · ")));
  // The old rows are already gone at this point, so without an analysis only the waiting text is
  // left.
  if (!analysis) {
    clueSummary_->setText(QStringLiteral("正在识别当前画面与检索周边真实地标…"));
    return;
  }
  clueSummary_->setText(analysis->summary);
  for (const GPSLandmarkCandidate& candidate : analysis->candidates) {
    MapGPSRowButton::Content content;
    content.symbol = candidate.icon;
    content.symbolSide = 11;
    content.symbolInk = candidate.isHighPriority ? DS::Color::accent : DS::System::secondaryLabel;
    content.symbolCircle = candidate.isHighPriority ? DS::Color::accentSoft : MapGPSPalette::primary(0.06f);
    content.title = candidate.title;
    content.titleFont = DS::Font::system(11, QFont::DemiBold);
    content.chip = candidate.sourceLabel;
    content.chipInk = candidate.isHighPriority ? DS::Color::accent : DS::System::secondaryLabel;
    content.chipFill = candidate.isHighPriority ? DS::Color::accentSoft : MapGPSPalette::primary(0.06f);
    content.subtitle = candidate.subtitle;
    content.trailingSymbol = QStringLiteral("arrow.up.right");
    content.rowFill = MapGPSPalette::primary(0.042f);
    content.paddingV = 8;
    content.spacing = 9;
    auto* row = new MapGPSRowButton(content);
    row->setObjectName(QStringLiteral("map.gps.clue"));
    // The candidate is copied into the handler, since the click comes long after this loop and the
    // store's analysis may have been replaced by then.
    connect(row, &QAbstractButton::clicked, this, [this, candidate] {
      // Capturing by reference is enough for the inner function: springThrough calls it before it
      // returns and does not keep it.
      springThrough(candidateSpring(), [&] { store_.applyLandmarkCandidate(candidate); });
      store_.flyTo(candidate.coordinate(), 900);
    });
    clueRows_->addWidget(row);
  }
}

void MapGPSActionControls::refreshRoute() {
  const MissingGPSCluster* c = store_.selectedCluster();
  // The strip needs a selected cluster, an anchor on both sides and at least two route points, as
  // a single point gives no way to slide along. The lines below rely on this check when they use
  // the anchors.
  const bool shown = c && c->prevAnchor && c->nextAnchor && store_.inferredRouteCoords().size() > 1;
  route_->setVisible(shown);
  if (!shown) return;
  routeBefore_->setText(QStringLiteral("前 ") + c->prevAnchor->shortTime());
  routeAfter_->setText(QStringLiteral("后 ") + c->nextAnchor->shortTime());
  routeSlider_->blockSignals(true);
  // Rounded to the nearest thousandth: a progress of 0.3337 shows as 334. Were signals not
  // blocked, the slider would send 0.334 back and move the store's position slightly.
  routeSlider_->setValue(int(std::lround(store_.routeProgress() * 1000)));
  routeSlider_->blockSignals(false);
}

QList<MapGPSRowButton*> MapGPSActionControls::resultButtons() const {
  // Finds the rows by type among the direct children, whatever their name. They are deleted at the
  // next refreshResults, so the pointers should not be kept.
  return results_->findChildren<MapGPSRowButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void MapGPSActionControls::refreshResults() {
  searching_->setVisible(store_.isSearchingPlaces());
  globe_->setVisible(!store_.isSearchingPlaces());
  // The text is set only when it differs, because setText moves the cursor to the end and would
  // disturb someone typing in the middle of a word.
  if (search_->text() != store_.searchQuery()) search_->setText(store_.searchQuery());
  clearSearch_->setVisible(!store_.searchQuery().isEmpty());
  while (QLayoutItem* item = resultsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const GPSGlobalPlaceResult& result : store_.searchResults()) {
    MapGPSRowButton::Content content;
    content.symbol = QStringLiteral("mappin.circle.fill");
    content.title = result.title;
    content.subtitle = result.subtitle;
    content.badge = result.sourceTag;
    auto* row = new MapGPSRowButton(content);
    row->setObjectName(QStringLiteral("map.gps.search.result"));
    // The handler owns a copy of the result, because the store's list can change while the row
    // waits for a click.
    connect(row, &QAbstractButton::clicked, this, [this, result] {
      springThrough(DSAnimation::spring(0.3, 0.8), [&] { store_.chooseSearchResult(result); });
      store_.flyTo(result.coordinate(), 1100);
    });
    resultsLayout_->addWidget(row);
  }
  results_->setVisible(!store_.searchResults().empty());
}

// The spring's own value, without the clamp that pickStep applies before it uses it.
qreal MapGPSActionControls::pickProgress() const { return picking_->value(); }

// Runs the change once, and on a visible panel with motion allowed also fades from the old content
// to the new. Old and new are compared right after the change returns, so only what it has altered
// by then, through refresh and refreshResults, is animated.
void MapGPSActionControls::springThrough(const DSAnimation& motion, const std::function<void()>& change) {
  if (!isVisible() || Appearance::shared().reduceMotion()) {
    change();
    return;
  }
  // The last change's pictures give way at once; the next are taken at full strength.
  picking_->setTarget(1, false);
  // Title and detail are joined into one string, so a change in either of them counts as a new
  // position.
  const QString shownBefore = title_->text() + QLatin1Char('\n') + detail_->text();
  const QPixmap chosenBefore = chosenText_->grab();
  // Pictures and height are taken before the change, since it may hide the results. A null pixmap
  // records that there were none on show.
  const QPixmap resultsBefore = results_->isVisible() ? results_->grab() : QPixmap();
  const int resultsHeight = results_->height();
  // The motion is lent to the write button for the length of the change only, so it applies if
  // refresh enables the button now but not to later changes.
  write_->setEnabledMotion(motion);
  change();
  write_->setEnabledMotion(std::nullopt);
  if (shownBefore != title_->text() + QLatin1Char('\n') + detail_->text()) {
    chosenWas_->setPixmap(chosenBefore);
    // The chosen text and this label have the same parent, so the position can be used as it is.
    // The size is converted from pixels to points: 400 by 80 pixels at a ratio of 2 cover 200 by
    // 40.
    chosenWas_->setGeometry(QRect(chosenText_->pos(), chosenBefore.deviceIndependentSize().toSize()));
    chosenWas_->show();
    chosenWas_->raise();
  }
  if (!resultsBefore.isNull() && results_->isHidden()) {
    resultsWas_->setPixmap(resultsBefore);
    resultsWasHeight_ = resultsHeight;
    resultsWas_->setFixedHeight(resultsHeight);
    resultsWas_->show();
  }
  // Neither text nor results have left, so the spring stays at rest.
  if (chosenWas_->isHidden() && resultsWas_->isHidden()) return;
  picking_->setMotion(motion);
  // Jumps back to 0 without motion first. The spring rests at 1, so setting the target to 1 alone
  // would move nothing.
  picking_->setTarget(0, false);
  picking_->setTarget(1);
}

void MapGPSActionControls::pickStep() {
  // A spring can swing past its target, which would turn 1 - t negative and push the opacity out
  // of its range.
  const qreal t = std::clamp(picking_->value(), 0.0, 1.0);
  // Both conditions are needed: while the spring is still moving it may reach 1 and swing back,
  // and the pictures must not be dropped before it has settled.
  if (!picking_->isAnimating() && t >= 1) {
    fade(chosenText_, 1);
    for (QLabel* was : {chosenWas_, resultsWas_}) {
      was->hide();
      // Lets go of the old picture; the fade at full strength then removes the effect, so the
      // label is ready for the next change.
      was->clear();
      fade(was, 1);
    }
    return;
  }
  // The two texts cross over: at 0.25 the new one is drawn at a quarter strength and the old one
  // at three quarters.
  if (chosenWas_->isVisible()) {
    fade(chosenText_, t);
    fade(chosenWas_, 1 - t);
  }
  if (resultsWas_->isVisible()) {
    fade(resultsWas_, 1 - t);
    // The gap closes with the spacing above it, which goes when the picture does.
    const int spacing = layout()->spacing();
    // With a height of 90 and a spacing of 10 the label starts at 90, is 40 high halfway and
    // reaches 0 at 0.9, where it is hidden. By then only the spacing was left, so what lies below
    // does not jump when that goes too.
    const int left = int(std::lround((resultsWasHeight_ + spacing) * (1 - t))) - spacing;
    if (left > 0) {
      resultsWas_->setFixedHeight(left);
    } else {
      resultsWas_->hide();
    }
  }
}

void MapGPSActionControls::importFilm() {
  // Waits here until the dialog is closed. Cancelling gives an empty list, and then the store is
  // not called.
  const QStringList files = QFileDialog::getOpenFileNames(
      this, QStringLiteral("选择胶片扫描照片（将混入当前组定位与拍摄时段）"), QDir::homePath(),
      QStringLiteral("图片 (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.webp *.dng *.cr2 *.cr3 *.nef *.arw *.raf "
                     "*.orf *.rw2 *.pef *.srw *.JPG *.JPEG *.PNG *.TIF *.TIFF *.HEIC *.DNG)"));
  if (!files.isEmpty()) store_.importFilmScans(files);
}

// Brings the chosen position, the mode buttons, the write options and the write button in line
// with the store. It changes nothing in the store, so it can run at any time and repeatedly.
void MapGPSActionControls::refresh() {
  const bool pan = store_.trackpadPanPickMode();
  panMode_->setLook(modeLook(pan));
  clickMode_->setLook(modeLook(!pan));
  // setChecked does not emit clicked, the signal the mode buttons are connected to, so this does
  // not set the mode again.
  panMode_->setChecked(pan);
  clickMode_->setChecked(!pan);
  const std::optional<MapCoordinate> at = store_.pickedCoordinate();
  // Without a position the title turns into a prompt that fits the pick mode, and it may wrap; the
  // coordinate line is hidden.
  if (!at) {
    title_->setFont(DS::Font::system(11.5, QFont::Medium));
    setInk(title_, DS::System::secondaryLabel);
    title_->setWordWrap(true);
    title_->setText(pan ? QStringLiteral("双指拖动左侧地图对准中心准星") : QStringLiteral("点击左侧地图或上方推荐地标落位"));
    detail_->clear();
    detail_->hide();
  } else {
    title_->setFont(DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded));
    setInk(title_, DS::System::label);
    title_->setWordWrap(false);
    title_->setText(store_.pickedPlaceName().isEmpty() ? QStringLiteral("AI 已为您选定建议落点") : store_.pickedPlaceName());
    // Five decimals are about a metre of latitude: 35.658581 is shown as 35.65858.
    detail_->setText(QString::asprintf("%.5f, %.5f · ", at->latitude, at->longitude) +
                     (pan ? QStringLiteral("双指滑图对准中心") : QStringLiteral("点击地图或拖标微调")));
    detail_->show();
  }
  // Write options belong to local files: a system photo library cluster takes neither.
  const MissingGPSCluster* cluster = store_.selectedCluster();
  const bool local = cluster && cluster->source == MapGPSSource::local;
  writeFiles_->setVisible(local);
  // With signals on, setChecked would emit toggled and write the option back to the store it was
  // just read from.
  writeFiles_->blockSignals(true);
  writeFiles_->setChecked(store_.writeEXIFToDisk());
  writeFiles_->blockSignals(false);
  const size_t films = store_.externalFilmPhotosInSelectedCluster().size();
  filmTimes_->setVisible(local && films > 0);
  if (local && films > 0) {
    // The cluster is known to exist here, as local includes that check. Its date stands in when it
    // has no time label.
    filmTimes_->setText(QStringLiteral("将 %1 张胶片拍摄时间改至本组时段（%2）")
                            .arg(films)
                            .arg(cluster->timeLabel.isEmpty() ? cluster->date : cluster->timeLabel));
  }
  filmTimes_->blockSignals(true);
  filmTimes_->setChecked(store_.syncFilmCaptureTime());
  filmTimes_->blockSignals(false);

  // The write: a white spinner while it runs, the seal for a moment after, else the pin.
  const int count = store_.activeWriteCount();
  const bool writing = store_.isWriting();
  // The seal belongs to the cluster that was saved. If the user moves to another one while the
  // pulse lasts, the button shows the pin again. The check for a cluster comes before its id is
  // read.
  const bool pulse = store_.justSavedPulse() && cluster && store_.justSavedClusterID() == cluster->id;
  write_->setText(count < 1 ? QStringLiteral("写入 GPS") : QStringLiteral("确认写入已选 %1 张").arg(count));
  // Writing needs a chosen position, and the button stays off until a running write has ended.
  write_->setEnabled(!writing && at.has_value());
  write_->setSpinning(writing);
  write_->setSymbol(pulse ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("location.fill"));
  write_->setSymbolScale(pulse && !writing ? 1.2 : 1);
  // Starts from the button's present look and changes the fill alone, so the font, height and
  // corners set in the constructor remain.
  MapGPSCapsuleButton::Look look = write_->look();
  look.fill = pulse ? DS::Color::success : DS::Color::accent;
  write_->setLook(look);
}
