#include "MapRouteTimeline.h"

#include "MapDayChip.h"

#include "design/DS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

MapRouteTimeline::MapRouteTimeline(QWidget* parent, ThumbnailLoader* loader) : QWidget(parent), loader_(loader) {
  setObjectName(QStringLiteral("map.timeline"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 0, 18, 0);
  header->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("AI 行程时间轴"));
  title->setFont(DS::Font::system(11.5, QFont::DemiBold));
  count_ = new QLabel;
  world_ = new QPushButton(QStringLiteral("世界全图"));
  world_->setFlat(true);
  world_->setFocusPolicy(Qt::NoFocus);
  play_ = new QPushButton;
  play_->setFocusPolicy(Qt::NoFocus);
  header->addWidget(title);
  header->addWidget(count_);
  header->addStretch(1);
  header->addWidget(world_);
  header->addWidget(play_);
  column->addLayout(header);
  status_ = new QLabel;
  status_->setContentsMargins(18, 0, 18, 0);
  column->addWidget(status_);
  strip_ = new QScrollArea;
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setWidgetResizable(true);
  strip_->setFixedHeight(MapDayChip::kSize.height());
  strip_->viewport()->setAutoFillBackground(false);
  row_ = new QWidget;
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(18, 0, 18, 0);
  rowLayout_->setSpacing(9);
  rowLayout_->addStretch(1);
  strip_->setWidget(row_);
  column->addWidget(strip_);
  connect(world_, &QPushButton::clicked, this, &MapRouteTimeline::selectAll);
  connect(play_, &QPushButton::clicked, this, &MapRouteTimeline::play);
  refresh();
}

void MapRouteTimeline::setDays(const std::vector<MapDay>& days) {
  QStringList ids;
  ids.reserve(qsizetype(days.size()));
  for (const MapDay& day : days) ids << day.id;
  if (ids == ids_ && chips_.size() == days.size()) {
    refresh();
    return;
  }
  ids_ = ids;
  for (MapDayChip* chip : chips_) chip->deleteLater();
  chips_.clear();
  for (const MapDay& day : days) {
    auto* chip = new MapDayChip(day, row_, loader_);
    connect(chip, &MapDayChip::clicked, this, &MapRouteTimeline::selectDay);
    rowLayout_->insertWidget(rowLayout_->count() - 1, chip);
    chips_.push_back(chip);
  }
  refresh();
}

void MapRouteTimeline::setSelectedDayID(const std::optional<QString>& id) {
  selected_ = id;
  for (MapDayChip* chip : chips_) chip->setSelected(id && chip->dayID() == *id);
}

void MapRouteTimeline::setLoading(bool loading) {
  loading_ = loading;
  refresh();
}

void MapRouteTimeline::setPlaying(bool playing) {
  playing_ = playing;
  refresh();
}

void MapRouteTimeline::setPlaybackAvailable(bool available, const QString& reason) {
  playbackAvailable_ = available;
  playbackReason_ = reason;
  refresh();
}

void MapRouteTimeline::setPlaceNames(const QHash<QString, QString>& names) {
  for (MapDayChip* chip : chips_) chip->setPlaceName(names.value(chip->dayID()));
}

QString MapRouteTimeline::countText() const { return count_->text(); }
QString MapRouteTimeline::statusText() const { return status_->isHidden() ? QString() : status_->text(); }
QString MapRouteTimeline::playText() const { return play_->text(); }
bool MapRouteTimeline::playEnabled() const { return play_->isEnabled(); }

void MapRouteTimeline::refresh() {
  count_->setText(QLocale().toString(qlonglong(ids_.size())) + QStringLiteral(" 天 · 按拍摄日"));
  play_->setText(playing_ ? QStringLiteral("停止") : QStringLiteral("回览"));
  play_->setEnabled(!ids_.isEmpty() && playbackAvailable_);
  play_->setToolTip(playbackAvailable_ ? QString() : playbackReason_);
  const bool empty = ids_.isEmpty();
  statusSymbol_ = empty ? (loading_ ? QStringLiteral("hourglass") : QStringLiteral("mappin.slash")) : QString();
  status_->setText(loading_ ? QStringLiteral("正在读取拍摄路线…") : QStringLiteral("读取到 GPS 后，这里会按拍摄日显示路线。"));
  status_->setVisible(empty);
  strip_->setVisible(!empty);
  setSelectedDayID(selected_);
}
