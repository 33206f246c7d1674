/*
 * Builds the day panel of the route inspector from one set of inputs: drawn chips, tiles and
 * strips first, then the section that assembles them into cards. setInputs() stores the inputs,
 * runs the day analysis again if its signature changed, and calls rebuild(), which makes a fresh
 * column of cards and discards the previous one. The style picker is the one widget carried from
 * column to column, so its sliding tint survives a rebuild. Clicks leave through the three
 * callbacks, and the owner answers with new inputs. The member pointers to labels and buttons
 * refer to the latest column, which is why they are null before the first rebuild.
 */
#include "MapAIDayCuratorSection.h"

#include "MapAICurationEngine.h"
#include "MapDayCharts.h"
#include "MapDrawnButton.h"
#include "MapGlowCard.h"
#include "MapNarrativeModel.h"
#include "MapPhotoImage.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSClampedLabel.h"
#include "design/DSSpacedLabel.h"
#include "design/DSSurface.h"
#include "design/DSSurfaceFrame.h"
#include "design/SymbolRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The accent is resolved at the moment of the call. Painting code that calls this picks up a new
// appearance on its next repaint, but a style sheet or pixmap made from the result keeps the old
// colour until it is made again.
QColor orange(double alpha) { return ColorMix::withAlpha(DS::Color::accent.current(), alpha); }

// The text colours of the platform: primary at an opacity, and the secondary one.
QColor primary(double alpha) { return ColorMix::faded(DS::System::label.current(), alpha); }
QColor secondary() { return DS::System::secondaryLabel.current(); }

// The alpha is written as a fraction with three decimals, so an opaque black becomes
// "rgba(0,0,0,1.000)".
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// The components go in as fractions from 0 to 1, the range fromRgbF accepts.
QColor lightColor(MapLightPeriod period, double alpha = 1) {
  const MapLightColor c = MapLight::color(period);
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(alpha));
}

using Design = DS::Font::Design;

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, const QString& objectName = {}) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);  // place names and model text are never markup
  label->setFont(font);
  // The colour lives in the style sheet, so a later setStyleSheet() on the label replaces it and
  // has to state the colour again, as the badge does.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

// One line, cut with "…" where the column ends; the whole text in its tooltip then.
DSClampedLabel* oneLine(const QString& text, const QFont& font, const DynamicColor& tone, const QString& objectName = {}) {
  auto* label = new DSClampedLabel(text, font, tone, 1);
  // With the Ignored policy the text's natural width never reaches the layout, so a long place
  // name cannot widen the panel. The label takes the width its row gives it, which is why callers
  // add it with a stretch or in a column that has one.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Rounded up so that a fractional line height does not cut off the bottom of the glyphs.
  label->setFixedHeight(int(std::ceil(DSClampedLabel::height(1, font))));
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QLabel* symbolLabel(const QString& symbol, qreal side, const QColor& color) {
  auto* label = new QLabel;
  label->setPixmap(SymbolRegistry::pixmap(symbol, side, color, 2));
  label->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
  label->setStyleSheet(QStringLiteral("background: transparent;"));
  return label;
}

// The <qt> wrapper makes Qt treat the tip as rich text whatever it contains. Without it, Qt would
// guess from the text, and an escaped "&amp;" could appear literally. Rich text tips also wrap
// when they are long.
QString escapedTip(const QString& text) { return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>"); }

// The highlight and insight cards: the design system's scroll card, radius 20, content 13 in.
DSSurfaceFrame* scrollCard(const QString& name) {
  auto* card = new DSSurfaceFrame(DSSurface::scrollCard(20));
  card->setObjectName(name);
  card->setPadding(QMargins(13, 13, 13, 13));
  return card;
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
    // Six pixels are held back for the 2-pixel gaps between segments. At a width of 206, shares of
    // 0.5, 0.3 and 0.2 give 100, 60 and 40 pixels, starting at x = 0, 102 and 164. The max() keeps
    // a very narrow widget from producing negative widths.
    const double usable = std::max(0.0, width() - 6.0);
    for (MapLightPeriod period : MapLight::kAll) {
      // A day without counted photos paints nothing, and an absent period takes neither a segment
      // nor a gap.
      if (light_.total < 1 || light_.count(period) <= 0) continue;
      // A share of 0.01 over 200 usable pixels would be 2 wide; it is raised to 5 so that it stays
      // visible.
      const double w = std::max(light_.ratio(period) * usable, 5.0);
      p.setPen(Qt::NoPen);
      p.setBrush(lightColor(period, 0.88));
      p.drawRoundedRect(QRectF(x, 0, w, 6), 2, 2);
      x += w + 2;
    }
  }

 private:
  MapLightBreakdown light_;
};

// The copy and regenerate buttons: a symbol on a 22-point circle of the primary colour at 5.5 %.
MapDrawnButton* roundButton(const QString& name, const QString& tip, std::function<QString()> symbol,
                            std::function<QColor()> tint) {
  auto* b = new MapDrawnButton;
  b->setObjectName(name);
  b->setFixedSize(22, 22);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  // Symbol and tint are functions called at every paint, so a button changes its look with a plain
  // update() and needs no rebuild. The captured b is the button that holds this function, so the
  // pointer is valid whenever the button paints.
  b->draw = [b, symbol = std::move(symbol), tint = std::move(tint)](QPainter& p, const QRectF& r) {
    // The painter's opacity covers both the circle and the glyph below, so a disabled button fades
    // as a whole.
    if (!b->isEnabled()) p.setOpacity(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(primary(0.055));
    p.drawEllipse(r);
    // An 11-point glyph box around the centre: in a 22-point rectangle it runs from 5.5 to 16.5 on
    // both axes.
    const QRectF glyph(r.center() - QPointF(5.5, 5.5), QSizeF(11, 11));
    SymbolRegistry::paint(p, glyph, symbol(), tint());
  };
  return b;
}

// A waypoint: its short place over its scene line, on an accent-tinted rounded box.
class WaypointChip : public MapDrawnButton {
 public:
  // Both strings are copied, so the chip does not depend on the waypoint after construction. The
  // first and last waypoints of the route get the stronger fill, 0.13 against 0.07.
  WaypointChip(const MapPathWaypoint& w) : place_(w.shortPlace()), scene_(w.sceneLine()), end_(w.isFirst || w.isLast) {
    setObjectName(QStringLiteral("map.curator.chip"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(place_ + QStringLiteral("，") + scene_);
    draw = [this](QPainter& p, const QRectF& r) {
      // The inset is half of the 0.5 pen, which keeps the whole outline inside the button instead
      // of having its outer half cut off.
      const QRectF box = r.adjusted(0.25, 0.25, -0.25, -0.25);
      p.setPen(QPen(orange(0.18), 0.5));
      p.setBrush(orange(end_ ? 0.13 : 0.07));
      p.drawRoundedRect(box, 7, 7);
      const QRectF text = r.adjusted(kPadX, 0, -kPadX, 0);
      const QFont top = placeFont(), bottom = sceneFont();
      const qreal h1 = DS::Font::lineHeight(top), h2 = DS::Font::lineHeight(bottom);
      // The two lines are centred as one block. In a 32-high chip with line heights of 12 and 10,
      // y is 16 - 11 = 5, so the place line is centred at 11 and the scene line at 22.
      const qreal y = r.center().y() - (h1 + h2) / 2;
      p.setFont(top);
      p.setPen(primary(0.88));
      p.drawText(QPointF(text.left(), DS::Font::baselineCentredOn(top, y + h1 / 2)),
                 QFontMetricsF(top).elidedText(place_, Qt::ElideRight, text.width()));
      p.setFont(bottom);
      p.setPen(secondary());
      p.drawText(QPointF(text.left(), DS::Font::baselineCentredOn(bottom, y + h1 + h2 / 2)),
                 QFontMetricsF(bottom).elidedText(scene_, Qt::ElideRight, text.width()));
    };
    size = [this] {
      // The wider of the two lines decides the width, capped at 180 plus the padding. A text of
      // 60.3 gives 77 after rounding up, and one of 240 gives 196, where the drawing code then
      // elides it.
      const qreal w = std::max(QFontMetricsF(placeFont()).horizontalAdvance(place_),
                               QFontMetricsF(sceneFont()).horizontalAdvance(scene_));
      return QSize(int(std::ceil(std::min<qreal>(w, 180) + 2 * kPadX)), 32);
    };
  }

 private:
  static constexpr qreal kPadX = 8;
  static QFont placeFont() { return DS::Font::system(10, QFont::DemiBold); }
  static QFont sceneFont() { return DS::Font::system(8.5, QFont::Medium); }
  QString place_, scene_;
  bool end_;
};

// A scene theme: "#" and its tag on a neutral capsule with a faint border.
class ThemeChip : public MapDrawnButton {
 public:
  explicit ThemeChip(const QString& tag) : text_(QStringLiteral("#") + tag) {
    setObjectName(QStringLiteral("map.curator.theme"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text_);
    setText(text_);
    // Drawing and measuring both read font() when they are called, so the font set after this
    // assignment applies to both, and the measured width matches the painted text.
    draw = [this](QPainter& p, const QRectF& r) {
      p.setPen(Qt::NoPen);
      p.setBrush(primary(0.055));
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
      DSSurface::strokeInside(p, r, r.height() / 2, primary(0.08), 0.5);
      p.setFont(font());
      p.setPen(primary(0.84));
      p.drawText(r, Qt::AlignCenter, text_);
    };
    setFont(DS::Font::system(9.5, QFont::Medium));
    // The extra 18 leaves 9 pixels on either side of the text. The height of 22 equals the height
    // of the strip that holds these chips, so the two have to change together.
    size = [this] { return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 18, 22); };
  }

 private:
  QString text_;
};

// A highlight tile's picture: the photo, its reason badge over the top leading corner, and the
// tile's border (orange and heavier when the photo is the selected one), all in one rounded clip.
class HighlightPicture : public QWidget {
 public:
  HighlightPicture(const QString& path, QString reason, bool selected)
      : reason_(std::move(reason)), selected_(selected) {
    setFixedHeight(62);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The picture and its children ignore the mouse, so a click anywhere on them reaches the tile
    // button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    image_ = new MapPhotoImage(path, 180, MapPhotoImage::ContentMode::fill, this);
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the image so that it starts above it in the stacking order.
    overlay_ = new Overlay(this);
  }
  const QString& reason() const { return reason_; }
  bool selected() const { return selected_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Neither child is in a layout; their geometry is kept equal to the picture's here, and the
    // overlay is put back on top of the image.
    image_->setGeometry(rect());
    overlay_->setGeometry(rect());
    overlay_->raise();
  }

 private:
  // A separate child widget is needed because Qt paints children over their parent: a badge or
  // border drawn by the picture itself would disappear behind the image.
  class Overlay : public QWidget {
   public:
    explicit Overlay(HighlightPicture* picture) : QWidget(picture), picture_(picture) {
      setAttribute(Qt::WA_TransparentForMouseEvents);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QFont font = DS::Font::system(7.5, QFont::Bold);
      const QString& reason = picture_->reason();
      const qreal w = QFontMetricsF(font).horizontalAdvance(reason) + 10;
      // The badge is as wide as its text plus 5 pixels on either side, but leaves 4 pixels free at
      // both edges of the picture. On a 100-wide picture it stops at 92, and the reason is elided
      // to 82.
      const QRectF badge(4, 4, std::min(w, width() - 8.0), 14);
      p.setPen(Qt::NoPen);
      // The accent badge depends on an exact match with this text. Any other reason, even one that
      // differs by a space, gets the dark badge.
      p.setBrush(reason == QStringLiteral("AI 主图") ? orange(1) : QColor(0, 0, 0, int(255 * 0.62)));
      p.drawRoundedRect(badge, 7, 7);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(badge.adjusted(5, 0, -5, 0), Qt::AlignCenter,
                 QFontMetricsF(font).elidedText(reason, Qt::ElideRight, badge.width() - 10));
      const bool selected = picture_->selected();
      DSSurface::strokeInside(p, QRectF(rect()), 8, selected ? orange(1) : primary(0.08), selected ? 1.8 : 0.6);
    }

   private:
    HighlightPicture* picture_;
  };

  QString reason_;
  bool selected_;
  MapPhotoImage* image_;
  Overlay* overlay_;
};

// A row that scrolls sideways without scroll bars (waypoints, scene themes).
QScrollArea* sidewaysStrip(QWidget* row, int height, const QString& name) {
  auto* strip = new QScrollArea;
  strip->setObjectName(name);
  strip->setFixedHeight(height);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A row narrower than the strip is stretched to fill it, and the callers' closing stretch keeps
  // the chips at the leading edge. A row whose chips need more width keeps its minimum size and
  // scrolls.
  strip->setWidgetResizable(true);
  // The strip takes ownership of the row. The caller gives the row its layout before this call, as
  // QScrollArea requires.
  strip->setWidget(row);
  strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  strip->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget(), which turns the row's background filling on.
  row->setAutoFillBackground(false);
  row->setAttribute(Qt::WA_TranslucentBackground);
  return strip;
}

// The three styles side by side; the current one's tint springs over to a newly picked one.
// It outlives the cards around it, so the spring is not cut short by the rebuild it causes.
class StylePicker : public QWidget {
 public:
  // Called after the picker has already moved to the new style, and only for a click on a style
  // that is not the current one.
  std::function<void(MapAINarrativeStyle)> onPick;

  StylePicker() {
    setObjectName(QStringLiteral("map.curator.styles"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Buttons are added in the order of kAll, and target() and restyle() rely on that: button i
    // stands for kAll[i].
    for (MapAINarrativeStyle style : MapNarrativeStyle::kAll) {
      auto* b = new QPushButton(MapNarrativeStyle::title(style));
      b->setObjectName(QStringLiteral("map.curator.style.") + MapNarrativeStyle::rawValue(style));
      b->setFocusPolicy(Qt::NoFocus);
      b->setFlat(true);
      b->setFixedHeight(26);
      connect(b, &QPushButton::clicked, this, [this, style] {
        if (style == current_) return;
        // The slide starts before onPick runs. The section's handler rebuilds the cards, and that
        // rebuild calls setCurrent() again with the same style and no animation, which returns at
        // once and leaves the slide running.
        setCurrent(style, true);
        if (onPick) onPick(style);
      });
      row->addWidget(b, 1);
      buttons_.push_back(b);
    }
    const DSAnimation spring = DSAnimation::spring(0.18, 0.85);
    slide_.setEasingCurve(spring.easing());
    slide_.setDuration(spring.durationMs());
    // The animation paints nothing itself; each new value just asks for a repaint, and
    // paintEvent() reads the rectangle from tint().
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    restyle();
  }

  void setCurrent(MapAINarrativeStyle style, bool animated) {
    // Keeps a repeated, unanimated call from stopping a running slide. rebuild() makes such a call
    // every time.
    if (style == current_ && !animated) return;
    // Read before current_ changes and before the slide stops, because tint() depends on both. A
    // pick made during a slide therefore starts from where the tint is now, not from the previous
    // button.
    const QRectF from = tint();
    current_ = style;
    restyle();
    slide_.stop();
    // An unanimated change, or one with no valid starting rectangle, skips the slide, and the tint
    // appears directly at its target.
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
    p.setPen(Qt::NoPen);
    p.setBrush(primary(0.038));
    // The buttons are flat and transparent, so their resting boxes and the tint are painted here,
    // behind them, at the buttons' own geometry.
    for (QPushButton* b : buttons_) p.drawRoundedRect(QRectF(b->geometry()), 8, 8);
    const QRectF at = tint();
    if (!at.isValid()) return;
    p.setBrush(orange(0.14));
    p.setPen(QPen(orange(0.32), 0.7));
    p.drawRoundedRect(at.adjusted(0.35, 0.35, -0.35, -0.35), 8, 8);
  }

 private:
  // Worked out from the button's geometry on each call, so a resting tint follows a resize. A
  // style that is not in kAll gives an invalid rectangle, and paintEvent() then draws no tint.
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
      buttons_[i]->setIcon(QIcon(SymbolRegistry::pixmap(MapNarrativeStyle::icon(s), 10, on ? orange(1) : secondary(), 2)));
      buttons_[i]->setIconSize(QSize(10, 10));
      buttons_[i]->setFont(DS::Font::system(10, on ? QFont::DemiBold : QFont::Medium));
      buttons_[i]->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                                     .arg(rgba(on ? orange(1) : secondary())));
    }
  }

  std::vector<QPushButton*> buttons_;
  MapAINarrativeStyle current_ = MapAINarrativeStyle::Journal;
  QVariantAnimation slide_;
};

}  // namespace

// Makes the empty column and the style picker; no card exists until the first setInputs().
MapAIDayCuratorSection::MapAIDayCuratorSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.curator"));
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  auto* picker = new StylePicker;
  // Owned by the section until a card adopts it, so it is destroyed even if no inputs ever arrive.
  picker->setParent(this);
  picker->hide();  // until the first card takes it
  // The style is stored before the owner is told, so the owner's handler already reads the new one
  // through inputs(). The rebuild then shows the narrative for that style with the existing
  // analysis.
  picker->onPick = [this](MapAINarrativeStyle style) {
    inputs_.style = style;
    if (onStyleChange) onStyleChange(style);
    rebuild();
  };
  styles_ = picker;
  // The cards carry the appearance's colours in their style sheets and symbols: made again.
  connect(&Appearance::shared(), &Appearance::changed, this, [this, picker] {
    // The picker survives rebuilds, so its icons and style sheets have to be renewed separately
    // from the cards.
    picker->refreshColours();
    if (content_) rebuild();
  });
}

// The header knows the picker only as a QWidget, since its class is local to this source; the
// constructor guarantees the type behind the cast.
bool MapAIDayCuratorSection::styleSpringRunning() const { return static_cast<StylePicker*>(styles_)->isSliding(); }

// A missing label is read as an empty one. The test is contains(), so a longer label that includes
// the model's name counts as well.
QString MapAIDayCuratorSection::shortEnginePill(const std::optional<QString>& engineLabel) {
  const QString label = engineLabel.value_or(QString()).trimmed();
  // A narrative a language model wrote says so; the template is this machine's own.
  return label.contains(QString::fromUtf8(MapNarrativeModel::kEngineLabel)) ? QStringLiteral("本地模型") : QStringLiteral("端侧 AI");
}

// Names the state an analysis was made for. Day "d1" with 12 photos, stop places A, none and B,
// and 3 tag lists gives "d1|12|A,B|3". Style, selection and loading state are left out, so
// changing those rebuilds the cards without analysing the day again.
QString MapAIDayCuratorSection::analysisSignature(const Inputs& in) {
  QStringList places;
  for (const auto& p : in.stopPlaces) {
    if (p) places << *p;
  }
  return in.day.id + QLatin1Char('|') + QString::number(in.day.photos.size()) + QLatin1Char('|') +
         places.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(in.stopTags.size());
}

// Keeps route order: key waypoints at A, A, B, A give A, B. The copies keep their own index, so a
// chip still points at its original stop after others were dropped.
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
  // The stored signature starts out empty, while a computed one contains at least its separators,
  // so the first call always analyses. This has to happen before rebuild(), whose cards and
  // fallback narrative read analysis_.
  if (signature != analysedSignature_) {
    analysis_ = MapAIDayAnalysis::analyze(inputs_.day, inputs_.memory, inputs_.stopPlaces, inputs_.stopTags);
    analysedSignature_ = signature;
  }
  rebuild();
}

MapTripNarrative MapAIDayCuratorSection::effectiveNarrative() const {
  const auto& n = inputs_.narrative;
  // A stored narrative is refused when its body contains this phrase and the route has two or more
  // waypoints; with fewer, the same text is accepted. The fallback is then made from the day, the
  // analysis and the current style. The card and the copy button both get their text from here.
  const bool rejected = n && inputs_.memory.waypoints.size() >= 2 && n->body.contains(QStringLiteral("都在"));
  if (n && !rejected) return *n;
  return MapAICurationEngine::synthesizeNarrative(inputs_.day, inputs_.memory, analysis_, inputs_.style, 0);
}

void MapAIDayCuratorSection::copyNarrative() {
  const MapTripNarrative n = effectiveNarrative();
  QGuiApplication::clipboard()->setText(n.title + QStringLiteral("\n\n") + n.body, QClipboard::Clipboard);
  copied_ = true;
  // The button is refreshed in place; a full rebuild would replace it while its click is still
  // being handled.
  refreshCopyButton();
  // Each copy ends its own look 1.8 s on; a second copy does not push the first one's end back.
  QPointer<MapAIDayCuratorSection> self(this);
  // With copies at 0 s and 1.0 s, the check disappears at 1.8 s, and the second timer at 2.8 s
  // changes nothing. The section is also the timer's context object, so the callback is dropped if
  // the section is destroyed first.
  QTimer::singleShot(kCopiedFeedbackMs, this, [self] {
    if (!self) return;
    self->copied_ = false;
    self->refreshCopyButton();
  });
}

void MapAIDayCuratorSection::refreshCopyButton() {
  // No button exists before the first rebuild. The copied state belongs to the section, not the
  // button, so a card built during the 1.8 s still shows the check.
  if (!copy_) return;
  copy_->setToolTip(copied_ ? QStringLiteral("已复制文案") : QStringLiteral("一键复制游记文案"));
  copy_->setAccessibleName(copy_->toolTip());
  copy_->update();
}

QString MapAIDayCuratorSection::copySymbol() const {
  return copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

void MapAIDayCuratorSection::tapWaypoint(qint64 index) {
  // The range is checked while the index is signed; a negative value cast to size_t would become a
  // huge position.
  if (index < 0 || index >= qint64(inputs_.day.stops.size())) return;
  const MapDayStop& stop = inputs_.day.stops[size_t(index)];
  // The stop's best photo is preferred, then its first one; a stop without photos does nothing.
  // The photo is a local copy, so it stays valid even if the callback calls setInputs() and
  // replaces the stops.
  std::optional<MapPhotoPoint> photo = stop.bestPhoto;
  if (!photo && !stop.photos.empty()) photo = stop.photos.front();
  if (photo && onSelectPhoto) onSelectPhoto(*photo);
}

void MapAIDayCuratorSection::rebuild() {
  // The new cards take the style picker over before the old ones go.
  QWidget* old = content_;
  // If the owner passes a different style, the tint jumps there; after a click the style already
  // matches and the slide goes on.
  static_cast<StylePicker*>(styles_)->setCurrent(inputs_.style, false);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // This card moves the picker out of the old column. If it stayed there, it would be deleted
  // along with that column.
  column->addWidget(narrativeCard(effectiveNarrative()));
  // Cleared first, because the pointer also serves as the answer to highlightsVisible() and would
  // otherwise still refer to the discarded card. The highlights card needs at least two pictures.
  highlights_ = nullptr;
  if (analysis_.highlights.size() >= 2) column->addWidget(highlights_ = highlightsCard());
  column->addWidget(insightsCard());
  stack_->addWidget(content_);
  if (old) {
    stack_->removeWidget(old);
    old->hide();  // gone from the screen now, not when the event loop deletes it
    // A rebuild can start inside a click on a chip or tile of the old column, when the owner
    // answers a photo selection with new inputs. Deleting at once would destroy the button that is
    // still emitting the signal.
    old->deleteLater();
  }
}

QWidget* MapAIDayCuratorSection::narrativeCard(const MapTripNarrative& narrative) {
  auto* box = new MapGlowCard({.topLeading = 0.09, .bottomTrailing = 0.025, .stroke = 0.18, .strokeWidth = 0.65});
  box->setObjectName(QStringLiteral("map.curator.narrative"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(14, 14, 14, 14);
  v->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(symbolLabel(QStringLiteral("sparkles"), 11, orange(1)));
  auto* caption = textLabel(QStringLiteral("本地 AI 策展"),
                            DS::Font::tracked(DS::Font::system(9.5, QFont::DemiBold, Design::Monospaced), 1), secondary());
  header->addWidget(caption);
  header->addSpacing(4);
  header->addStretch(1);
  badge_ = textLabel(shortEnginePill(narrative.engineLabel), DS::Font::system(8.5, QFont::DemiBold, Design::Rounded),
                     orange(0.92), QStringLiteral("map.curator.badge"));
  badge_->setFixedHeight(19);
  badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Replaces the style sheet set by textLabel(), so the text colour is repeated here. The 9-pixel
  // radius fits within half of the fixed height of 19.
  badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 0 7px;")
                            .arg(rgba(orange(0.92)), rgba(orange(0.11))));
  header->addWidget(badge_);
  QPointer<MapAIDayCuratorSection> self(this);
  copy_ = roundButton(QStringLiteral("map.curator.copy"), QString(),
                      [self] { return self ? self->copySymbol() : QStringLiteral("doc.on.doc"); },
                      [self] { return self && self->copied_ ? DS::Color::success.current() : secondary(); });
  // Fills in the tooltip and accessible name, since the button was made with an empty tip. It
  // works through copy_, so it has to come after the assignment.
  refreshCopyButton();
  connect(copy_, &QAbstractButton::clicked, this, &MapAIDayCuratorSection::copyNarrative);
  header->addWidget(copy_);
  regenerate_ = roundButton(QStringLiteral("map.curator.regenerate"), QStringLiteral("重新生成当前风格文案"),
                            [] { return QStringLiteral("arrow.clockwise"); }, [] { return secondary(); });
  regenerate_->setAccessibleName(QStringLiteral("重新生成当前风格文案"));
  // Disabled while a narrative is loading, which also dims it to 0.4; the next setInputs() with
  // loading off builds an enabled one.
  regenerate_->setEnabled(!inputs_.isLoading);
  connect(regenerate_, &QAbstractButton::clicked, this, [this] {
    if (onRegenerate) onRegenerate();
  });
  header->addWidget(regenerate_);
  v->addLayout(header);

  // Adding the picker to this layout reparents it from the section or the previous card. The
  // show() after it undoes the hide() from the constructor.
  v->addWidget(styles_);
  styles_->show();

  auto* route = new QHBoxLayout;
  route->setSpacing(10);
  route->addWidget(new MapRouteMiniSparkline(inputs_.day));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(3);
  lines->addStretch(1);
  lines->addWidget(oneLine(inputs_.memory.headline, DS::Font::system(13, QFont::DemiBold), DS::System::label.withOpacity(0.92),
                           QStringLiteral("map.curator.headline")));
  lines->addWidget(oneLine(inputs_.memory.subline, DS::Font::system(9.5, QFont::Medium, Design::Monospaced),
                           DS::System::secondaryLabel, QStringLiteral("map.curator.subline")));
  lines->addStretch(1);
  route->addLayout(lines, 1);
  v->addLayout(route);

  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  // The 1-pixel margins above and below the 32-high chips add up to the strip height of 34.
  rowLayout->setContentsMargins(0, 1, 0, 1);
  rowLayout->setSpacing(6);
  chips_.clear();
  for (const MapPathWaypoint& w : waypointList(inputs_.memory)) {
    auto* chip = new WaypointChip(w);
    chip->setToolTip(escapedTip(QStringLiteral("定位到「") + w.shortPlace() + QStringLiteral("」拍摄点")));
    // Copied out because w refers to an element of a temporary list that is gone once the loop
    // ends.
    const qint64 index = w.index;
    connect(chip, &QAbstractButton::clicked, this, [this, index] { tapWaypoint(index); });
    rowLayout->addWidget(chip);
    chips_ << w.shortPlace();
  }
  rowLayout->addStretch(1);
  v->addWidget(sidewaysStrip(row, 34, QStringLiteral("map.curator.waypoints")));

  title_ = textLabel(narrative.title, DS::Font::system(13, QFont::DemiBold), primary(0.94), QStringLiteral("map.curator.title"));
  title_->setWordWrap(true);
  v->addWidget(title_);
  body_ = new DSSpacedLabel(narrative.body, DS::Font::system(11.8), DS::System::label.withOpacity(0.84), 3.6);
  body_->setObjectName(QStringLiteral("map.curator.body"));
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(body_);

  // A null pointer is what loadingRowVisible() reports as "not loading", so it is reset on every
  // build.
  loadingRow_ = nullptr;
  if (inputs_.isLoading) {
    loadingRow_ = new QWidget;
    loadingRow_->setObjectName(QStringLiteral("map.curator.loading"));
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(6);
    loading->addWidget(new DSActivitySpinner(11, secondary()));
    auto* text = textLabel(QStringLiteral("端侧 Vision 与语言模型正在精修路线回忆…"), DS::Font::system(9.5), secondary());
    text->setWordWrap(true);
    loading->addWidget(text, 1);
    v->addWidget(loadingRow_);
  }
  return box;
}

QWidget* MapAIDayCuratorSection::highlightsCard() {
  auto* box = scrollCard(QStringLiteral("map.curator.highlights"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(9);
  auto* head = new QHBoxLayout;
  head->setSpacing(5);
  head->addWidget(symbolLabel(QStringLiteral("wand.and.stars"), 11, orange(1)));
  head->addWidget(textLabel(QStringLiteral("AI 精选高光"), DS::Font::system(11, QFont::DemiBold), primary(1)));
  head->addStretch(1);
  head->addWidget(textLabel(QStringLiteral("跨站点去重 · ") + QString::number(analysis_.highlights.size()) + QStringLiteral(" 张"),
                            DS::Font::system(9.5, QFont::Normal, Design::Monospaced), secondary()));
  v->addLayout(head);
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(8);
  for (const MapAIHighlight& h : analysis_.highlights) {
    // Photos are matched by file path. The result is fixed when the tile is built, so a new
    // selection becomes visible through the rebuild in setInputs().
    const bool selected = inputs_.selectedPhoto && inputs_.selectedPhoto->filePath == h.photo.filePath;
    auto* tile = new MapDrawnButton;
    tile->setObjectName(QStringLiteral("map.curator.highlight"));
    tile->setProperty("selected", selected);
    tile->setCursor(Qt::PointingHandCursor);
    // The ignored width hint together with the equal stretch below gives the tiles equal widths,
    // however long their captions are.
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    tile->setToolTip(escapedTip(h.photo.timeLabel() + QStringLiteral(" · ") + h.reason));
    // A highlight without a place is captioned with its time instead.
    const QString caption = h.placeLabel.value_or(h.photo.timeLabel());
    tile->setAccessibleName(caption + QStringLiteral("，") + h.reason);
    auto* tv = new QVBoxLayout(tile);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(4);
    tv->addWidget(new HighlightPicture(h.photo.filePath, h.reason, selected));
    auto* line = oneLine(caption, DS::Font::system(8.5, QFont::Medium),
                         selected ? DS::Color::accent : DS::System::secondaryLabel, QStringLiteral("map.curator.highlight.caption"));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    tv->addWidget(line);
    // Read after both children are in the layout: 62 for the picture, 4 for the gap and the
    // caption's height, so a 12-high caption gives 78.
    tile->setFixedHeight(tv->sizeHint().height());
    // Copied into the handler, because h refers to an element of analysis_, which a later
    // setInputs() may replace.
    const MapPhotoPoint photo = h.photo;
    connect(tile, &QAbstractButton::clicked, this, [this, photo] {
      if (onSelectPhoto) onSelectPhoto(photo);
    });
    tiles->addWidget(tile, 1);
  }
  v->addLayout(tiles);
  return box;
}

QWidget* MapAIDayCuratorSection::insightsCard() {
  auto* box = scrollCard(QStringLiteral("map.curator.insights"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto* light = new QVBoxLayout;
  light->setSpacing(6);
  auto* lightHead = new QHBoxLayout;
  lightHead->setSpacing(8);
  lightHead->addWidget(textLabel(QStringLiteral("光影与快门节奏"), DS::Font::system(10.5, QFont::DemiBold), primary(1)));
  auto* summary = oneLine(analysis_.light.summaryHeadline(), DS::Font::system(9, QFont::Medium), DS::System::secondaryLabel,
                          QStringLiteral("map.curator.light"));
  summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lightHead->addWidget(summary, 1);
  light->addLayout(lightHead);
  light->addWidget(new LightBar(analysis_.light));
  auto* legend = new QHBoxLayout;
  legend->setSpacing(10);
  legend_.clear();
  for (MapLightPeriod period : MapLight::kAll) {
    // The same test as in the light bar, so the legend names the periods that have a segment
    // there.
    if (analysis_.light.count(period) <= 0) continue;
    auto* entry = new QHBoxLayout;
    entry->setSpacing(4);
    auto* dot = new QWidget;
    dot->setFixedSize(6, 6);
    // A radius of 3 on a 6-pixel square makes a round dot, in the period's colour at full opacity;
    // the bar uses 0.88.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(rgba(lightColor(period))));
    entry->addWidget(dot, 0, Qt::AlignVCenter);
    const QString text = MapLight::title(period) + QLatin1Char(' ') + QString::number(analysis_.light.count(period));
    entry->addWidget(textLabel(text, DS::Font::system(8.5, QFont::Normal, Design::Monospaced), secondary(),
                               QStringLiteral("map.curator.legend")));
    legend->addLayout(entry);
    legend_ << text;
  }
  legend->addStretch(1);
  light->addLayout(legend);
  v->addLayout(light);
  v->addWidget(new MapShutterRhythmChart(inputs_.day));
  // Without themes the heading and the strip are both left out, so no empty row remains. The
  // camera line below follows the same rule.
  if (!analysis_.visionThemes.empty()) {
    auto* themes = new QVBoxLayout;
    themes->setSpacing(6);
    themes->addWidget(textLabel(QStringLiteral("端侧 Vision 画面线索（点击定位）"), DS::Font::system(9.5, QFont::Medium), secondary()));
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    for (const MapAIVisionTheme& theme : analysis_.visionThemes) {
      auto* chip = new ThemeChip(theme.tag);
      chip->setToolTip(escapedTip(QStringLiteral("跳到包含「") + theme.tag + QStringLiteral("」的代表照片")));
      const MapPhotoPoint photo = theme.samplePhoto;
      connect(chip, &QAbstractButton::clicked, this, [this, photo] {
        if (onSelectPhoto) onSelectPhoto(photo);
      });
      rowLayout->addWidget(chip);
    }
    rowLayout->addStretch(1);
    themes->addWidget(sidewaysStrip(row, 22, QStringLiteral("map.curator.themes")));
    v->addLayout(themes);
  }
  if (!analysis_.cameras.empty()) {
    QStringList cams;
    // Two cameras A and B with 12 and 3 photos read "A (12) · B (3)" once joined, and the line is
    // elided if the panel is too narrow.
    for (const auto& [camera, count] : analysis_.cameras) cams << camera + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    row->addWidget(symbolLabel(QStringLiteral("camera"), 10, secondary()));
    row->addWidget(oneLine(cams.join(QStringLiteral(" · ")), DS::Font::system(9, QFont::Normal, Design::Monospaced),
                           DS::System::secondaryLabel, QStringLiteral("map.curator.cameras")),
                   1);
    v->addLayout(row);
  }
  return box;
}

// False before the first rebuild, when there is no button yet; the text getters below return empty
// strings in that state.
bool MapAIDayCuratorSection::regenerateEnabled() const { return regenerate_ && regenerate_->isEnabled(); }
bool MapAIDayCuratorSection::loadingRowVisible() const { return loadingRow_ != nullptr; }
bool MapAIDayCuratorSection::highlightsVisible() const { return highlights_ != nullptr; }
QString MapAIDayCuratorSection::badgeText() const { return badge_ ? badge_->text() : QString(); }
QString MapAIDayCuratorSection::titleText() const { return title_ ? title_->text() : QString(); }
// The body is read from the accessible name, unlike the title and badge, which are read from
// text().
QString MapAIDayCuratorSection::bodyText() const { return body_ ? body_->accessibleName() : QString(); }
QStringList MapAIDayCuratorSection::chipTexts() const { return chips_; }
