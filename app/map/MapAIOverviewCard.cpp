/*
 * Reduces the map's days to a few totals and one recommended day, and shows both as a small card.
 * setDays() drives it all: stats() computes the numbers and the featured day, tiles() turns the
 * numbers into text, and the widgets are built afresh in a new container. The click handler keeps
 * its own copy of the featured day and hands it to onSelectDay. With no days the card hides and
 * gets no rows.
 */
#include "MapAIOverviewCard.h"

#include "MapGlowCard.h"
#include "MapLightPeriod.h"
#include "MapPhotoImage.h"
#include "MapText.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSClampedLabel.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Design = DS::Font::Design;

QString css(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QColor orange(double alpha) { return ColorMix::withAlpha(DS::Color::accent.current(), alpha); }

QColor primary(double alpha) { return ColorMix::faded(DS::System::label.current(), alpha); }

QLabel* plain(const QString& text, const QFont& font, const QColor& color) {
  auto* l = new QLabel(text);
  // Camera names come from the photos; plain text keeps angle brackets in one from being read as
  // markup.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  // Lets a click on the text fall through to the button beneath it.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
  return l;
}

// The recommendation: the whole row is one plain button on a faint rounded fill.
class FeaturedButton : public QPushButton {
 public:
  FeaturedButton() {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The base class is not called, so no button frame is drawn; a press shows only as the fill
  // going from 0.042 to 0.07.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(primary(isDown() ? 0.07 : 0.042));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

const MapGlowCard::Look kLook{.topLeading = 0.08, .bottomTrailing = 0.02, .stroke = 0.16, .strokeWidth = 0.6};

}  // namespace

MapAIOverviewCard::MapAIOverviewCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.overview"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(14, 14, 14, 14);
}

void MapAIOverviewCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  MapGlowCard::paint(p, QRectF(rect()), kLook);
}

MapAIOverviewCard::Stats MapAIOverviewCard::stats(const std::vector<MapDay>& days) {
  Stats s;
  QMap<QString, qint64> cameras;
  // Starts below zero so that a day scoring 0 can still be featured.
  double best = -1;
  for (const MapDay& day : days) {
    s.totalPhotos += qint64(day.photos.size());
    s.totalKm += day.distanceKm;
    qint64 golden = 0;
    for (const MapPhotoPoint& photo : day.photos) {
      const MapLightPeriod period = MapLight::classify(photo.captureDate);
      if (period == MapLightPeriod::Golden || period == MapLightPeriod::Dawn) {
        ++s.goldenCount;
        ++golden;
      }
      const QString camera = photo.cameraLabel();
      // Photos with the unknown-camera label are not counted, so topCamera stays empty when there
      // are no others.
      if (camera != QStringLiteral("相机未知")) ++cameras[camera];
    }
    // The caps keep one strong trait from deciding alone: distance gives at most 20 (reached at
    // 12.5 km), stops 40, soft light 33. For example 10 km, 3 stops, a pick score of 80 and 5
    // soft-light photos give 16 + 24 + 36 + 11 = 87.
    const double score = std::min(day.distanceKm * 1.6, 20.0) + double(std::min<size_t>(day.stops.size(), 5)) * 8 +
                         (day.bestPhoto ? day.bestPhoto->pickScore : 0) * 0.45 + double(std::min<qint64>(golden, 15)) * 2.2;
    // Strictly greater, so the earlier day wins a tie.
    if (score > best) {
      best = score;
      s.featuredDay = day;
    }
  }
  qint64 most = 0;
  for (auto it = cameras.begin(); it != cameras.end(); ++it) {
    // QMap iterates in key order, so of two cameras with equal counts the one whose name sorts
    // first is kept.
    if (it.value() > most) {
      most = it.value();
      s.topCamera = it.key();
    }
  }
  return s;
}

std::vector<std::pair<QString, QString>> MapAIOverviewCard::tiles(const Stats& s) {
  std::vector<std::pair<QString, QString>> out;
  // One decimal below 10 km, none from there on: 9.5 gives "9.5 km" and 12.4 gives "12 km".
  out.emplace_back(QString::asprintf(s.totalKm >= 10 ? "%.0f km" : "%.1f km", s.totalKm), QStringLiteral("累计足迹"));
  // The guard avoids dividing by zero when the days hold no photos. 3 soft-light photos out of 8
  // are 37.5, shown as 38%.
  const qint64 share = s.totalPhotos < 1 ? 0 : qint64(std::round(double(s.goldenCount) / double(s.totalPhotos) * 100));
  out.emplace_back(QString::number(share) + QLatin1Char('%'), QStringLiteral("晨昏光影"));
  if (s.topCamera) out.emplace_back(MapText::prefix(*s.topCamera, 12), QStringLiteral("主力机身"));
  return out;
}

void MapAIOverviewCard::setDays(const std::vector<MapDay>& days, const QHash<QString, QString>& dayPlaceNames) {
  stats_ = stats(days);
  if (content_) {
    layout_->removeWidget(content_);
    // Deferred deletion, so that a setDays() call made from the old button's own click does not
    // destroy that button while its signal is still running.
    content_->deleteLater();
  }
  // Made even for an empty list, so content_ points at a live container for the next call to
  // replace.
  content_ = new QWidget;
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  layout_->addWidget(content_);
  setVisible(!days.empty());
  if (days.empty()) return;
  const QColor secondary = DS::System::secondaryLabel.current();

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* spark = new QLabel;
  spark->setPixmap(SymbolRegistry::pixmap(QStringLiteral("sparkles"), 11, DS::Color::accent.current(), 2));
  header->addWidget(spark);
  header->addWidget(plain(QStringLiteral("足迹本地 AI 洞察"),
                          DS::Font::tracked(DS::Font::system(9.5, QFont::DemiBold, Design::Monospaced), 1), secondary));
  header->addStretch(1);
  header->addWidget(plain(QString::number(days.size()) + QStringLiteral(" 个拍摄日"), DS::Font::system(9, QFont::Normal, Design::Monospaced),
                          secondary));
  v->addLayout(header);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  for (const auto& [value, label] : tiles(stats_)) {
    auto* tile = new QVBoxLayout;
    tile->setSpacing(1.5);
    auto* shown = plain(value, DS::Font::system(12, QFont::DemiBold, Design::Rounded), primary(1));
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // one line in its share of the row
    tile->addWidget(shown);
    tile->addWidget(plain(label, DS::Font::system(8.5), secondary));
    row->addLayout(tile, 1);
  }
  v->addLayout(row);

  // Needs the early return above: without days featuredDay is empty. The copy also lets the click
  // handler outlive the next change of stats_.
  const MapDay featured = *stats_.featuredDay;
  auto* button = new FeaturedButton;
  button->setObjectName(QStringLiteral("map.overview.featured"));
  // The button has no text of its own, only child labels, so its name for assistive tools is set
  // here.
  button->setAccessibleName(QStringLiteral("AI 推荐重温 ") + featured.dateLabel());
  auto* h = new QHBoxLayout(button);
  h->setContentsMargins(10, 10, 10, 10);
  h->setSpacing(9);
  const std::optional<MapPhotoPoint> photo = featured.bestPhoto ? featured.bestPhoto : featured.cover;
  if (photo) {
    auto* image = new MapPhotoImage(photo->filePath, 140);
    image->setFixedSize(54, 42);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(image);
  }
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(5);
  auto* badge = plain(QStringLiteral("AI 推荐重温"), DS::Font::system(8.5, QFont::Bold), orange(1));
  // Replaces the sheet plain() has set, which is why the text colour is given again.
  badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 1px 5px;")
                           .arg(css(orange(1)), css(orange(0.14))));
  first->addWidget(badge);
  first->addWidget(plain(featured.dateLabel(), DS::Font::system(10.5, QFont::DemiBold), primary(1)));
  first->addStretch(1);
  lines->addLayout(first);
  // A day without an entry in dayPlaceNames falls back to its scene label.
  const QString place = dayPlaceNames.value(featured.id, featured.sceneLabel);
  auto* facts = new DSClampedLabel(place + QStringLiteral(" · ") + QString::number(featured.stops.size()) +
                                       QStringLiteral(" 段停留 · ") + QString::number(featured.photos.size()) + QStringLiteral(" 张"),
                                   DS::Font::system(9.5), DS::System::secondaryLabel, 1);
  facts->setObjectName(QStringLiteral("map.overview.facts"));
  facts->setAttribute(Qt::WA_TransparentForMouseEvents);
  facts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // a long place is cut at the card's edge
  lines->addWidget(facts);
  h->addLayout(lines, 1);
  h->addSpacing(4);
  auto* arrow = new QLabel;
  arrow->setPixmap(SymbolRegistry::pixmap(QStringLiteral("arrow.up.right.circle.fill"), 14, orange(0.85), 2));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(arrow);
  // QPushButton sizes itself by its own text and icon, not by a layout inside it, so the row would
  // come out too low. This has to follow the last item added to the layout.
  button->setMinimumHeight(h->sizeHint().height());
  connect(button, &QPushButton::clicked, this, [this, featured] {
    // onSelectDay is looked up at click time, so it may be set after setDays(); while it is empty
    // a click does nothing.
    if (onSelectDay) onSelectDay(featured);
  });
  v->addWidget(button);
}
