#include "MapAIDayCuratorSection.h"

#include "MapAICurationEngine.h"
#include "MapDayCharts.h"
#include "MapNarrativeModel.h"
#include "MapPhotoImage.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSFlowLayout.h"
#include "design/SymbolRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QColor orange(double alpha) {
  QColor c = DS::Color::accent.current();
  c.setAlphaF(alpha);
  return c;
}

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QColor lightColor(MapLightPeriod period) {
  const MapLightColor c = MapLight::color(period);
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

QLabel* plainLabel(const QString& text, double pointSize, bool bold, const QString& objectName = {}) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);  // place names and model text are never markup
  QFont font = label->font();
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  label->setFont(font);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QString escapedTip(const QString& text) { return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>"); }

QWidget* card(QWidget* content, const QColor& fill, const QColor& border, const QString& name) {
  content->setObjectName(name);
  content->setAttribute(Qt::WA_StyledBackground);
  content->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(QString(name).replace(QLatin1Char('.'), QStringLiteral("\\.")), rgba(fill), rgba(border)));
  return content;
}

// The share of each light period as a 6-pixel bar; a present period keeps at least 5 pixels.
class LightBar : public QWidget {
 public:
  explicit LightBar(MapLightBreakdown light) : light_(light) { setFixedHeight(6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    const double usable = std::max(0.0, width() - 6.0);
    for (MapLightPeriod period : MapLight::kAll) {
      if (light_.count(period) == 0) continue;
      const double w = std::max(light_.ratio(period) * usable, 5.0);
      p.setPen(Qt::NoPen);
      p.setBrush(lightColor(period));
      p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
      x += w + 2;
    }
  }

 private:
  MapLightBreakdown light_;
};

QToolButton* roundButton(const QString& symbol, const QString& tip, const QString& name) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(22, 22);
  b->setIcon(QIcon(SymbolRegistry::pixmap(symbol, 12, QGuiApplication::palette().color(QPalette::PlaceholderText), 2)));
  b->setToolTip(tip);
  return b;
}

// The three styles side by side; the current one's tint springs over to a newly picked one.
// It outlives the cards around it, so the spring is not cut short by the rebuild it causes.
class StylePicker : public QWidget {
 public:
  std::function<void(MapAINarrativeStyle)> onPick;

  StylePicker() {
    setObjectName(QStringLiteral("map.curator.styles"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (MapAINarrativeStyle style : MapNarrativeStyle::kAll) {
      auto* b = new QPushButton(MapNarrativeStyle::title(style));
      b->setObjectName(QStringLiteral("map.curator.style.") + MapNarrativeStyle::rawValue(style));
      b->setFocusPolicy(Qt::NoFocus);
      b->setFlat(true);
      b->setFixedHeight(26);
      connect(b, &QPushButton::clicked, this, [this, style] {
        if (style == current_) return;
        setCurrent(style, true);
        if (onPick) onPick(style);
      });
      row->addWidget(b, 1);
      buttons_.push_back(b);
    }
    const DSAnimation spring = DSAnimation::spring(0.18, 0.85);
    slide_.setEasingCurve(spring.easing());
    slide_.setDuration(spring.durationMs());
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    restyle();
  }

  void setCurrent(MapAINarrativeStyle style, bool animated) {
    if (style == current_ && !animated) return;
    const QRectF from = tint();
    current_ = style;
    restyle();
    slide_.stop();
    if (animated && from.isValid()) {
      slide_.setStartValue(from);
      slide_.setEndValue(target());
      slide_.start();
    }
    update();
  }
  MapAINarrativeStyle current() const { return current_; }
  void refreshColours() {
    restyle();
    update();
  }
  bool isSliding() const { return slide_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor idle = palette().color(QPalette::WindowText);
    idle.setAlphaF(0.038f);
    p.setPen(Qt::NoPen);
    p.setBrush(idle);
    for (QPushButton* b : buttons_) p.drawRoundedRect(QRectF(b->geometry()), 8, 8);
    const QRectF at = tint();
    if (!at.isValid()) return;
    p.setBrush(orange(0.14));
    p.setPen(QPen(orange(0.32), 0.7));
    p.drawRoundedRect(at.adjusted(0.35, 0.35, -0.35, -0.35), 8, 8);
  }

 private:
  QRectF target() const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (MapNarrativeStyle::kAll[i] == current_) return QRectF(buttons_[i]->geometry());
    }
    return {};
  }
  QRectF tint() const { return isSliding() ? slide_.currentValue().toRectF() : target(); }
  // Text and symbols follow the pick at once; only the tint travels.
  void restyle() {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const MapAINarrativeStyle s = MapNarrativeStyle::kAll[i];
      const bool on = s == current_;
      buttons_[i]->setIcon(QIcon(SymbolRegistry::pixmap(MapNarrativeStyle::icon(s), 11,
                                                        on ? orange(1) : QGuiApplication::palette().color(QPalette::PlaceholderText), 2)));
      buttons_[i]->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: %2; }")
                                     .arg(on ? rgba(orange(1)) : QStringLiteral("palette(placeholder-text)"),
                                          on ? QStringLiteral("600") : QStringLiteral("500")));
    }
  }

  std::vector<QPushButton*> buttons_;
  MapAINarrativeStyle current_ = MapAINarrativeStyle::Journal;
  QVariantAnimation slide_;
};

}  // namespace

MapAIDayCuratorSection::MapAIDayCuratorSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.curator"));
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  auto* picker = new StylePicker;
  picker->setParent(this);
  picker->hide();  // until the first card takes it
  picker->onPick = [this](MapAINarrativeStyle style) {
    inputs_.style = style;
    if (onStyleChange) onStyleChange(style);
    rebuild();
  };
  styles_ = picker;
  // The cards carry the appearance's colours in their style sheets and symbols: made again.
  connect(&Appearance::shared(), &Appearance::changed, this, [this, picker] {
    picker->refreshColours();
    if (content_) rebuild();
  });
}

bool MapAIDayCuratorSection::styleSpringRunning() const { return static_cast<StylePicker*>(styles_)->isSliding(); }

QString MapAIDayCuratorSection::shortEnginePill(const std::optional<QString>& engineLabel) {
  const QString label = engineLabel.value_or(QString()).trimmed();
  // A narrative a language model wrote says so; the template is this machine's own.
  return label.contains(QString::fromUtf8(MapNarrativeModel::kEngineLabel)) ? QStringLiteral("本地模型") : QStringLiteral("端侧 AI");
}

QString MapAIDayCuratorSection::analysisSignature(const Inputs& in) {
  QStringList places;
  for (const auto& p : in.stopPlaces) {
    if (p) places << *p;
  }
  return in.day.id + QLatin1Char('|') + QString::number(in.day.photos.size()) + QLatin1Char('|') +
         places.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(in.stopTags.size());
}

std::vector<MapPathWaypoint> MapAIDayCuratorSection::waypointList(const MapPathFacts& memory) {
  std::vector<MapPathWaypoint> out;
  QStringList seen;
  for (const MapPathWaypoint& w : memory.waypoints) {
    if (!w.isKey || seen.contains(w.shortPlace())) continue;
    seen << w.shortPlace();
    out.push_back(w);
  }
  return out;
}

void MapAIDayCuratorSection::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  const QString signature = analysisSignature(inputs_);
  if (signature != analysedSignature_) {
    analysis_ = MapAIDayAnalysis::analyze(inputs_.day, inputs_.memory, inputs_.stopPlaces, inputs_.stopTags);
    analysedSignature_ = signature;
  }
  rebuild();
}

MapTripNarrative MapAIDayCuratorSection::effectiveNarrative() const {
  const auto& n = inputs_.narrative;
  const bool rejected = n && inputs_.memory.waypoints.size() >= 2 && n->body.contains(QStringLiteral("都在"));
  if (n && !rejected) return *n;
  return MapAICurationEngine::synthesizeNarrative(inputs_.day, inputs_.memory, analysis_, inputs_.style, 0);
}

void MapAIDayCuratorSection::copyNarrative() {
  const MapTripNarrative n = effectiveNarrative();
  QGuiApplication::clipboard()->setText(n.title + QStringLiteral("\n\n") + n.body, QClipboard::Clipboard);
  copied_ = true;
  if (copy_) copy_->setToolTip(QStringLiteral("已复制文案"));
  QPointer<MapAIDayCuratorSection> self(this);
  QTimer::singleShot(1800, this, [self] {
    if (!self) return;
    self->copied_ = false;
    if (self->copy_) self->copy_->setToolTip(QStringLiteral("一键复制游记文案"));
  });
}

void MapAIDayCuratorSection::tapWaypoint(qint64 index) {
  if (index < 0 || index >= qint64(inputs_.day.stops.size())) return;
  const MapDayStop& stop = inputs_.day.stops[size_t(index)];
  std::optional<MapPhotoPoint> photo = stop.bestPhoto;
  if (!photo && !stop.photos.empty()) photo = stop.photos.front();
  if (photo && onSelectPhoto) onSelectPhoto(*photo);
}

void MapAIDayCuratorSection::rebuild() {
  // The new cards take the style picker over before the old ones go.
  QWidget* old = content_;
  static_cast<StylePicker*>(styles_)->setCurrent(inputs_.style, false);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(narrativeCard(effectiveNarrative()));
  highlights_ = nullptr;
  if (analysis_.highlights.size() >= 2) column->addWidget(highlights_ = highlightsCard());
  column->addWidget(insightsCard());
  stack_->addWidget(content_);
  if (old) {
    stack_->removeWidget(old);
    old->deleteLater();
  }
}

QWidget* MapAIDayCuratorSection::narrativeCard(const MapTripNarrative& narrative) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(14, 14, 14, 14);
  v->setSpacing(8);

  auto* header = new QHBoxLayout;
  auto* spark = new QLabel;
  spark->setPixmap(SymbolRegistry::pixmap(QStringLiteral("sparkles"), 11, orange(1), 2));
  header->addWidget(spark);
  auto* caption = plainLabel(QStringLiteral("本地 AI 策展"), 8, true);
  caption->setStyleSheet(QStringLiteral("color: palette(placeholder-text); letter-spacing: 1px;"));
  header->addWidget(caption);
  header->addStretch(1);
  badge_ = plainLabel(shortEnginePill(narrative.engineLabel), 7.5, true, QStringLiteral("map.curator.badge"));
  badge_->setFixedHeight(19);
  badge_->setContentsMargins(8, 0, 8, 0);
  badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px;").arg(rgba(orange(0.92)), rgba(orange(0.11))));
  header->addWidget(badge_);
  copy_ = roundButton(QStringLiteral("doc.on.doc"), copied_ ? QStringLiteral("已复制文案") : QStringLiteral("一键复制游记文案"),
                      QStringLiteral("map.curator.copy"));
  connect(copy_, &QToolButton::clicked, this, &MapAIDayCuratorSection::copyNarrative);
  header->addWidget(copy_);
  regenerate_ = roundButton(QStringLiteral("arrow.clockwise"), QStringLiteral("重新生成当前风格文案"),
                            QStringLiteral("map.curator.regenerate"));
  regenerate_->setEnabled(!inputs_.isLoading);
  connect(regenerate_, &QToolButton::clicked, this, [this] {
    if (onRegenerate) onRegenerate();
  });
  header->addWidget(regenerate_);
  v->addLayout(header);

  v->addWidget(styles_);
  styles_->show();

  auto* route = new QHBoxLayout;
  route->setSpacing(10);
  route->addWidget(new MapRouteMiniSparkline(inputs_.day));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* headline = plainLabel(inputs_.memory.headline, 11.5, true, QStringLiteral("map.curator.headline"));
  headline->setWordWrap(true);  // two long place names do not widen the panel
  lines->addWidget(headline);
  auto* subline = plainLabel(inputs_.memory.subline, 8.5, false);
  subline->setWordWrap(true);
  subline->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  lines->addWidget(subline);
  route->addLayout(lines, 1);
  v->addLayout(route);

  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("map.curator.waypoints"));
  strip->setFixedHeight(40);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setWidgetResizable(true);
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);
  chips_.clear();
  for (const MapPathWaypoint& w : waypointList(inputs_.memory)) {
    auto* chip = new QPushButton;
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setObjectName(QStringLiteral("map.curator.chip"));
    chip->setText(w.shortPlace() + QLatin1Char('\n') + w.sceneLine());
    chip->setToolTip(escapedTip(QStringLiteral("定位到「") + w.shortPlace() + QStringLiteral("」拍摄点")));
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 7px; padding: 2px 8px; text-align: left; font-size: 9pt; }")
                            .arg(rgba(orange(w.isFirst || w.isLast ? 0.13 : 0.07)), rgba(orange(0.18))));
    const qint64 index = w.index;
    connect(chip, &QPushButton::clicked, this, [this, index] { tapWaypoint(index); });
    rowLayout->addWidget(chip);
    chips_ << w.shortPlace();
  }
  rowLayout->addStretch(1);
  strip->setWidget(row);
  strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  strip->viewport()->setAutoFillBackground(false);
  row->setAutoFillBackground(false);
  row->setAttribute(Qt::WA_TranslucentBackground);
  v->addWidget(strip);

  title_ = plainLabel(narrative.title, 11.5, true, QStringLiteral("map.curator.title"));
  title_->setWordWrap(true);
  v->addWidget(title_);
  body_ = plainLabel(narrative.body, 10, false, QStringLiteral("map.curator.body"));
  body_->setWordWrap(true);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(body_);

  loadingRow_ = nullptr;
  if (inputs_.isLoading) {
    loadingRow_ = new QWidget;
    loadingRow_->setObjectName(QStringLiteral("map.curator.loading"));
    auto* row = new QHBoxLayout(loadingRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new DSActivitySpinner(11, QGuiApplication::palette().color(QPalette::PlaceholderText)));
    auto* text = plainLabel(QStringLiteral("端侧 Vision 与语言模型正在精修路线回忆…"), 8.5, false);
    text->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    row->addWidget(text, 1);
    v->addWidget(loadingRow_);
  }
  return card(box, orange(0.06), orange(0.18), QStringLiteral("map.curator.narrative"));
}

QWidget* MapAIDayCuratorSection::highlightsCard() {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 12, 12, 12);
  auto* head = new QHBoxLayout;
  auto* wand = new QLabel;
  wand->setPixmap(SymbolRegistry::pixmap(QStringLiteral("wand.and.stars"), 11, orange(1), 2));
  head->addWidget(wand);
  head->addWidget(plainLabel(QStringLiteral("AI 精选高光"), 10, true));
  head->addStretch(1);
  auto* count = plainLabel(QStringLiteral("跨站点去重 · ") + QString::number(analysis_.highlights.size()) + QStringLiteral(" 张"), 8.5, false);
  count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  count->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  head->addWidget(count);
  v->addLayout(head);
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(6);
  for (const MapAIHighlight& h : analysis_.highlights) {
    auto* tile = new QPushButton;
    tile->setFocusPolicy(Qt::NoFocus);
    tile->setFlat(true);
    tile->setObjectName(QStringLiteral("map.curator.highlight"));
    tile->setMinimumHeight(92);
    const bool selected = inputs_.selectedPhoto && inputs_.selectedPhoto->filePath == h.photo.filePath;
    tile->setStyleSheet(QStringLiteral("QPushButton { border: %1; border-radius: 10px; }")
                            .arg(selected ? QStringLiteral("2px solid ") + rgba(orange(0.9)) : QStringLiteral("none")));
    auto* tv = new QVBoxLayout(tile);
    tv->setContentsMargins(3, 3, 3, 3);
    tv->setSpacing(2);
    auto* image = new MapPhotoImage(h.photo.filePath, 62);
    image->setMinimumHeight(62);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    tv->addWidget(image, 1);
    tile->setToolTip(escapedTip(h.photo.timeLabel() + QStringLiteral(" · ") + h.reason));
    auto* reason = plainLabel(h.reason, 7, true);
    reason->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 0 4px;")
                              .arg(h.reason == QStringLiteral("AI 主图") ? rgba(orange(1)) : QStringLiteral("rgba(0,0,0,0.62)")));
    reason->setAttribute(Qt::WA_TransparentForMouseEvents);
    tv->addWidget(reason, 0, Qt::AlignLeft);
    auto* caption = plainLabel(h.placeLabel.value_or(h.photo.timeLabel()), 7.5, false);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Four tiles share the card's width: a long place is cut at the tile's edge, not the panel's.
    for (QLabel* line : {reason, caption}) line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tv->addWidget(caption);
    const MapPhotoPoint photo = h.photo;
    connect(tile, &QPushButton::clicked, this, [this, photo] {
      if (onSelectPhoto) onSelectPhoto(photo);
    });
    tiles->addWidget(tile, 1);
  }
  v->addLayout(tiles);
  return card(box, QColor(128, 128, 128, 14), QColor(128, 128, 128, 40), QStringLiteral("map.curator.highlights"));
}

QWidget* MapAIDayCuratorSection::insightsCard() {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 12, 12, 12);
  v->setSpacing(7);
  auto* lightHead = new QHBoxLayout;
  lightHead->addWidget(plainLabel(QStringLiteral("光影与快门节奏"), 9.5, true));
  lightHead->addStretch(1);
  auto* summary = plainLabel(analysis_.light.summaryHeadline(), 8, false, QStringLiteral("map.curator.light"));
  summary->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  summary->setWordWrap(true);
  summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lightHead->addWidget(summary, 1);
  v->addLayout(lightHead);
  v->addWidget(new LightBar(analysis_.light));
  // The legend and the theme chips wrap onto more rows rather than widen the panel.
  auto* legend = new DSFlowLayout(nullptr, 10, 2);
  for (MapLightPeriod period : MapLight::kAll) {
    if (analysis_.light.count(period) == 0) continue;
    auto* item = plainLabel(QStringLiteral("● ") + MapLight::title(period) + QLatin1Char(' ') +
                                QString::number(analysis_.light.count(period)),
                            8, false);
    item->setStyleSheet(QStringLiteral("color: %1;").arg(lightColor(period).name()));
    legend->addWidget(item);
  }
  v->addLayout(legend);
  v->addWidget(new MapShutterRhythmChart(inputs_.day));
  if (!analysis_.visionThemes.empty()) {
    auto* cue = plainLabel(QStringLiteral("端侧 Vision 画面线索（点击定位）"), 8.5, false);
    cue->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    v->addWidget(cue);
    auto* themes = new DSFlowLayout(nullptr, 5, 5);
    for (const MapAIVisionTheme& theme : analysis_.visionThemes) {
      auto* chip = new QPushButton(QStringLiteral("#") + theme.tag);
      chip->setToolTip(escapedTip(QStringLiteral("跳到包含「") + theme.tag + QStringLiteral("」的代表照片")));
      chip->setObjectName(QStringLiteral("map.curator.theme"));
      chip->setFocusPolicy(Qt::NoFocus);
      chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 9px; padding: 2px 8px; font-size: 8pt; }")
                              .arg(rgba(orange(0.10))));
      const MapPhotoPoint photo = theme.samplePhoto;
      connect(chip, &QPushButton::clicked, this, [this, photo] {
        if (onSelectPhoto) onSelectPhoto(photo);
      });
      themes->addWidget(chip);
    }
    v->addLayout(themes);
  }
  if (!analysis_.cameras.empty()) {
    QStringList cams;
    for (const auto& [camera, count] : analysis_.cameras) cams << camera + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    auto* symbol = new QLabel;
    symbol->setPixmap(SymbolRegistry::pixmap(QStringLiteral("camera"), 10, QGuiApplication::palette().color(QPalette::PlaceholderText), 2));
    row->addWidget(symbol);
    auto* line = plainLabel(cams.join(QStringLiteral(" · ")), 8, false, QStringLiteral("map.curator.cameras"));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    row->addWidget(line, 1);
    v->addLayout(row);
  }
  return card(box, QColor(128, 128, 128, 14), QColor(128, 128, 128, 40), QStringLiteral("map.curator.insights"));
}

bool MapAIDayCuratorSection::regenerateEnabled() const { return regenerate_ && regenerate_->isEnabled(); }
bool MapAIDayCuratorSection::loadingRowVisible() const { return loadingRow_ != nullptr; }
bool MapAIDayCuratorSection::highlightsVisible() const { return highlights_ != nullptr; }
QString MapAIDayCuratorSection::badgeText() const { return badge_ ? badge_->text() : QString(); }
QString MapAIDayCuratorSection::titleText() const { return title_ ? title_->text() : QString(); }
QString MapAIDayCuratorSection::bodyText() const { return body_ ? body_->text() : QString(); }
QStringList MapAIDayCuratorSection::chipTexts() const { return chips_; }
