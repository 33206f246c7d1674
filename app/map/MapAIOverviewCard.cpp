#include "MapAIOverviewCard.h"

#include "MapLightPeriod.h"
#include "MapPhotoImage.h"
#include "MapText.h"

#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* plain(const QString& text, double size, bool bold, const QString& color = {}) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPointSizeF(size);
  f.setBold(bold);
  l->setFont(f);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!color.isEmpty()) l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
  return l;
}

QString orange(double alpha) {
  const QColor c = DS::Color::accent.current();
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

MapAIOverviewCard::MapAIOverviewCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.overview"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#map\\.overview { background: %1; border: 1px solid %2; border-radius: 16px; }")
                    .arg(orange(0.06), orange(0.16)));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(14, 14, 14, 14);
}

MapAIOverviewCard::Stats MapAIOverviewCard::stats(const std::vector<MapDay>& days) {
  Stats s;
  QMap<QString, qint64> cameras;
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
      if (camera != QStringLiteral("相机未知")) ++cameras[camera];
    }
    const double score = std::min(day.distanceKm * 1.6, 20.0) + double(std::min<size_t>(day.stops.size(), 5)) * 8 +
                         (day.bestPhoto ? day.bestPhoto->pickScore : 0) * 0.45 + double(std::min<qint64>(golden, 15)) * 2.2;
    if (score > best) {
      best = score;
      s.featuredDay = day;
    }
  }
  qint64 most = 0;
  for (auto it = cameras.begin(); it != cameras.end(); ++it) {
    if (it.value() > most) {
      most = it.value();
      s.topCamera = it.key();
    }
  }
  return s;
}

std::vector<std::pair<QString, QString>> MapAIOverviewCard::tiles(const Stats& s) {
  std::vector<std::pair<QString, QString>> out;
  out.emplace_back(QString::asprintf(s.totalKm >= 10 ? "%.0f km" : "%.1f km", s.totalKm), QStringLiteral("累计足迹"));
  const qint64 share = s.totalPhotos < 1 ? 0 : qint64(std::round(double(s.goldenCount) / double(s.totalPhotos) * 100));
  out.emplace_back(QString::number(share) + QLatin1Char('%'), QStringLiteral("晨昏光影"));
  if (s.topCamera) out.emplace_back(MapText::prefix(*s.topCamera, 12), QStringLiteral("主力机身"));
  return out;
}

void MapAIOverviewCard::setDays(const std::vector<MapDay>& days, const QHash<QString, QString>& dayPlaceNames) {
  stats_ = stats(days);
  if (content_) {
    layout_->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = new QWidget;
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  layout_->addWidget(content_);
  setVisible(!days.empty());
  if (days.empty()) return;
  const QString secondary = QStringLiteral("palette(placeholder-text)");

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* spark = new QLabel;
  spark->setPixmap(SymbolRegistry::pixmap(QStringLiteral("sparkles"), 11, DS::Color::accent.current(), 2));
  header->addWidget(spark);
  header->addWidget(plain(QStringLiteral("足迹本地 AI 洞察"), 8.5, true, secondary));
  header->addStretch(1);
  header->addWidget(plain(QString::number(days.size()) + QStringLiteral(" 个拍摄日"), 8, false, secondary));
  v->addLayout(header);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  for (const auto& [value, label] : tiles(stats_)) {
    auto* tile = new QVBoxLayout;
    tile->setSpacing(1);
    tile->addWidget(plain(value, 11, true));
    tile->addWidget(plain(label, 8, false, secondary));
    row->addLayout(tile, 1);
  }
  v->addLayout(row);

  const MapDay featured = *stats_.featuredDay;
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("map.overview.featured"));
  button->setFocusPolicy(Qt::NoFocus);
  button->setFlat(true);
  button->setMinimumHeight(62);
  button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(128,128,128,0.08); border: none; border-radius: 12px; }"));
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
  auto* badge = plain(QStringLiteral("AI 推荐重温"), 7.5, true);
  badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 1px 5px;").arg(orange(1), orange(0.14)));
  first->addWidget(badge);
  first->addWidget(plain(featured.dateLabel(), 9.5, true));
  first->addStretch(1);
  lines->addLayout(first);
  const QString place = dayPlaceNames.value(featured.id, featured.sceneLabel);
  QLabel* facts = plain(place + QStringLiteral(" · ") + QString::number(featured.stops.size()) + QStringLiteral(" 段停留 · ") +
                            QString::number(featured.photos.size()) + QStringLiteral(" 张"),
                        8.5, false, secondary);
  facts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long place is cut at the card's edge
  lines->addWidget(facts);
  h->addLayout(lines, 1);
  auto* arrow = new QLabel;
  arrow->setPixmap(SymbolRegistry::pixmap(QStringLiteral("arrow.up.right.circle.fill"), 14, DS::Color::accent.current(), 2));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(arrow);
  connect(button, &QPushButton::clicked, this, [this, featured] {
    if (onSelectDay) onSelectDay(featured);
  });
  v->addWidget(button);
}
