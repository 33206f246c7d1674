#include "MapGPSActionControls.h"

#include "MapGPSAssistStore.h"
#include "design/DS.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

MapGPSActionControls::MapGPSActionControls(MapGPSAssistStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.gps.pick"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  // The clues of the focused photo: its scenes and texts, a summary, candidates to click.
  clues_ = new QWidget;
  clues_->setObjectName(QStringLiteral("map.gps.clues"));
  clues_->setStyleSheet(QStringLiteral("#map\\.gps\\.clues { background: rgba(128,128,128,18); border-radius: 12px; }"));
  auto* cluesLayout = new QVBoxLayout(clues_);
  cluesLayout->setContentsMargins(10, 8, 10, 8);
  cluesLayout->setSpacing(4);
  clueTags_ = new QLabel;
  clueTags_->setObjectName(QStringLiteral("map.gps.clues.tags"));
  clueTags_->setWordWrap(true);
  clueSummary_ = new QLabel;
  clueSummary_->setObjectName(QStringLiteral("map.gps.clues.summary"));
  clueSummary_->setWordWrap(true);
  cluesLayout->addWidget(clueTags_);
  cluesLayout->addWidget(clueSummary_);
  clueRows_ = new QVBoxLayout;
  clueRows_->setSpacing(2);
  cluesLayout->addLayout(clueRows_);
  clues_->hide();
  layout->addWidget(clues_);
  connect(&store_, &MapGPSAssistStore::aiAnalysisChanged, this, &MapGPSActionControls::refreshClues);

  auto* chosen = new QVBoxLayout;
  chosen->setSpacing(2);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("map.gps.pick.title"));
  title_->setWordWrap(true);
  detail_ = new QLabel;
  detail_->setObjectName(QStringLiteral("map.gps.pick.detail"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(8.5);
  detail_->setFont(mono);
  chosen->addWidget(title_);
  chosen->addWidget(detail_);
  layout->addLayout(chosen);

  auto* modes = new QHBoxLayout;
  modes->setSpacing(8);
  panMode_ = new QPushButton(QStringLiteral("触控板拖图定中心"));
  clickMode_ = new QPushButton(QStringLiteral("点击地图落点"));
  for (QPushButton* b : {panMode_, clickMode_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(true);
    b->setMinimumHeight(32);
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; background: rgba(128,128,128,28); }"
                                    "QPushButton:checked { background: #F18B3E; color: white; font-weight: bold; }"));
    modes->addWidget(b, 1);
  }
  layout->addLayout(modes);
  connect(panMode_, &QPushButton::clicked, this, [this] { store_.setTrackpadPanPickMode(true); });
  connect(clickMode_, &QPushButton::clicked, this, [this] { store_.setTrackpadPanPickMode(false); });

  // The slider along the way between the anchors.
  route_ = new QWidget;
  route_->setObjectName(QStringLiteral("map.gps.route"));
  route_->setStyleSheet(QStringLiteral("#map\\.gps\\.route { background: rgba(241,139,62,30); border-radius: 12px; }"));
  auto* routeLayout = new QVBoxLayout(route_);
  routeLayout->setContentsMargins(11, 8, 11, 8);
  routeLayout->setSpacing(5);
  auto* ends = new QHBoxLayout;
  routeBefore_ = new QLabel;
  routeBefore_->setStyleSheet(QStringLiteral("color: rgb(36,166,122); font-weight: bold;"));
  routeAfter_ = new QLabel;
  routeAfter_->setStyleSheet(QStringLiteral("color: rgb(51,122,217); font-weight: bold;"));
  auto* hint = new QLabel(QStringLiteral("沿 AI 推测路线滑动微调"));
  hint->setStyleSheet(QStringLiteral("color: palette(mid);"));
  ends->addWidget(routeBefore_);
  ends->addStretch();
  ends->addWidget(hint);
  ends->addStretch();
  ends->addWidget(routeAfter_);
  routeLayout->addLayout(ends);
  routeSlider_ = new QSlider(Qt::Horizontal);
  routeSlider_->setObjectName(QStringLiteral("map.gps.route.slider"));
  routeSlider_->setRange(0, 1000);
  routeSlider_->setFocusPolicy(Qt::NoFocus);
  routeLayout->addWidget(routeSlider_);
  layout->addWidget(route_);
  // The store's progress is shown with signals blocked, so every change here is the user's.
  connect(routeSlider_, &QSlider::valueChanged, this, [this](int value) { store_.scrubAlongInferredRoute(value / 1000.0); });
  connect(&store_, &MapGPSAssistStore::routeChanged, this, &MapGPSActionControls::refreshRoute);

  // The place search: typing searches after a pause, Return at once; a result is the position.
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(7);
  searching_ = new QLabel(QStringLiteral("🌏"));
  searching_->setObjectName(QStringLiteral("map.gps.search.state"));
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("map.gps.search"));
  search_->setPlaceholderText(QStringLiteral("全球搜索景点、街道、城市（支持中/英/日文）…"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(34);
  searchRow->addWidget(searching_);
  searchRow->addWidget(search_, 1);
  layout->addLayout(searchRow);
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    store_.setSearchQuery(text);
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 1) {
      store_.performPlaceSearch(true);
    } else if (trimmed.isEmpty()) {
      store_.performPlaceSearch(false);
    }
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] { store_.performPlaceSearch(false); });
  results_ = new QWidget;
  results_->setObjectName(QStringLiteral("map.gps.search.results"));
  resultsLayout_ = new QVBoxLayout(results_);
  resultsLayout_->setContentsMargins(5, 5, 5, 5);
  resultsLayout_->setSpacing(2);
  results_->hide();
  layout->addWidget(results_);
  connect(&store_, &MapGPSAssistStore::searchChanged, this, &MapGPSActionControls::refreshResults);

  writeFiles_ = new QCheckBox(QStringLiteral("同步无损写入原图 EXIF（RAW 自动生成 .xmp）"));
  writeFiles_->setObjectName(QStringLiteral("map.gps.write.exif"));
  writeFiles_->setFocusPolicy(Qt::NoFocus);
  connect(writeFiles_, &QCheckBox::toggled, this, [this](bool on) { store_.setWriteEXIFToDisk(on); });
  layout->addWidget(writeFiles_);

  filmTimes_ = new QCheckBox;
  filmTimes_->setObjectName(QStringLiteral("map.gps.write.film"));
  filmTimes_->setFocusPolicy(Qt::NoFocus);
  filmTimes_->setStyleSheet(QStringLiteral("color: #F18B3E; font-weight: 500;"));
  connect(filmTimes_, &QCheckBox::toggled, this, [this](bool on) { store_.setSyncFilmCaptureTime(on); });
  layout->addWidget(filmTimes_);
  importFilm_ = new QPushButton(QStringLiteral("导入胶片混排"));
  importFilm_->setObjectName(QStringLiteral("map.gps.film.import"));
  importFilm_->setFocusPolicy(Qt::NoFocus);
  importFilm_->setToolTip(QStringLiteral("从任意文件夹选择胶片扫描，混入这一组，写入时同步位置与拍摄时间"));
  connect(importFilm_, &QPushButton::clicked, this, [this] {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("选择胶片扫描照片（将混入当前组定位与拍摄时段）"), QDir::homePath(),
        QStringLiteral("图片 (*.jpg *.jpeg *.png *.tif *.tiff *.dng *.heic *.heif)"));
    if (!files.isEmpty()) store_.importFilmScans(files);
  });
  layout->addWidget(importFilm_);

  write_ = new QPushButton;
  write_->setObjectName(QStringLiteral("map.gps.write"));
  write_->setFocusPolicy(Qt::NoFocus);
  write_->setMinimumHeight(36);
  connect(write_, &QPushButton::clicked, this, [this] {
    if (!store_.isWriting()) store_.writeSelectedPhotos();
  });
  layout->addWidget(write_);

  for (auto signal : {&MapGPSAssistStore::pickedCoordinateChanged, &MapGPSAssistStore::trackpadPanPickModeChanged,
                      &MapGPSAssistStore::selectedPhotosChanged, &MapGPSAssistStore::selectedClusterIDChanged,
                      &MapGPSAssistStore::writingChanged, &MapGPSAssistStore::writeOptionsChanged,
                      &MapGPSAssistStore::pickedPlaceNameChanged}) {
    connect(&store_, signal, this, &MapGPSActionControls::refresh);
  }
  refresh();
  refreshResults();
  refreshRoute();
  refreshClues();
}

QList<QPushButton*> MapGPSActionControls::clueButtons() const {
  return clues_->findChildren<QPushButton*>(QStringLiteral("map.gps.clue"));
}

void MapGPSActionControls::refreshClues() {
  while (QLayoutItem* item = clueRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::optional<GPSPhotoAIAnalysis>& analysis = store_.aiAnalysis();
  clues_->setVisible(analysis.has_value() || store_.isAnalyzingAI());
  if (!analysis) {
    clueTags_->setText(QStringLiteral("AI 正在识别画面线索…"));
    clueSummary_->clear();
    return;
  }
  QStringList tags = analysis->zhSceneTags;
  for (const QString& text : analysis->recognizedTexts) tags << QStringLiteral("「%1」").arg(text);
  clueTags_->setText((store_.isAnalyzingAI() ? QStringLiteral("AI 线索（更新中）") : QStringLiteral("AI 线索")) +
                     (tags.isEmpty() ? QString() : QStringLiteral("：") + tags.join(QStringLiteral(" · "))));
  clueSummary_->setText(analysis->summary);
  for (const GPSLandmarkCandidate& candidate : analysis->candidates) {
    auto* row = new QPushButton(candidate.title + QStringLiteral("\n") + candidate.subtitle + QStringLiteral("    ") +
                                candidate.sourceLabel);
    row->setObjectName(QStringLiteral("map.gps.clue"));
    row->setFocusPolicy(Qt::NoFocus);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; border-radius: 8px; %1 }"
                                      "QPushButton:hover { background: rgba(241,139,62,40); }")
                           .arg(candidate.isHighPriority ? QStringLiteral("font-weight: bold;") : QString()));
    connect(row, &QPushButton::clicked, this, [this, candidate] {
      store_.applyLandmarkCandidate(candidate);
      store_.flyTo(candidate.coordinate(), 900);
    });
    clueRows_->addWidget(row);
  }
}

void MapGPSActionControls::refreshRoute() {
  const MissingGPSCluster* c = store_.selectedCluster();
  const bool shown = c && c->prevAnchor && c->nextAnchor && store_.inferredRouteCoords().size() > 1;
  route_->setVisible(shown);
  if (!shown) return;
  const auto shortTime = [](const QString& time) { return time.mid(11, 5); };
  routeBefore_->setText(QStringLiteral("● 前 ") + shortTime(c->prevAnchor->captureTime));
  routeAfter_->setText(QStringLiteral("● 后 ") + shortTime(c->nextAnchor->captureTime));
  routeSlider_->blockSignals(true);
  routeSlider_->setValue(int(std::lround(store_.routeProgress() * 1000)));
  routeSlider_->blockSignals(false);
}

QList<QPushButton*> MapGPSActionControls::resultButtons() const {
  return results_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void MapGPSActionControls::refreshResults() {
  searching_->setText(store_.isSearchingPlaces() ? QStringLiteral("…") : QStringLiteral("🌏"));
  if (search_->text() != store_.searchQuery()) search_->setText(store_.searchQuery());
  while (QLayoutItem* item = resultsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const GPSGlobalPlaceResult& result : store_.searchResults()) {
    QString text = result.title;
    if (!result.subtitle.isEmpty()) text += QStringLiteral("\n") + result.subtitle;
    auto* row = new QPushButton(text + QStringLiteral("    ") + result.sourceTag);
    row->setObjectName(QStringLiteral("map.gps.search.result"));
    row->setFocusPolicy(Qt::NoFocus);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: none; border-radius: 8px; }"
                                      "QPushButton:hover { background: rgba(241,139,62,40); }"));
    connect(row, &QPushButton::clicked, this, [this, result] {
      store_.chooseSearchResult(result);
      store_.flyTo(result.coordinate(), 1100);
    });
    resultsLayout_->addWidget(row);
  }
  results_->setVisible(!store_.searchResults().empty());
}

void MapGPSActionControls::refresh() {
  const bool pan = store_.trackpadPanPickMode();
  panMode_->setChecked(pan);
  clickMode_->setChecked(!pan);
  const std::optional<MapCoordinate> at = store_.pickedCoordinate();
  if (!at) {
    title_->setText(pan ? QStringLiteral("双指拖动左侧地图对准中心准星") : QStringLiteral("点击左侧地图或上方推荐地标落位"));
    detail_->clear();
    detail_->hide();
  } else {
    title_->setText(store_.pickedPlaceName().isEmpty() ? QStringLiteral("AI 已为您选定建议落点") : store_.pickedPlaceName());
    detail_->setText(QString::asprintf("%.5f, %.5f · ", at->latitude, at->longitude) +
                     (pan ? QStringLiteral("双指滑图对准中心") : QStringLiteral("点击地图或拖标微调")));
    detail_->show();
  }
  writeFiles_->blockSignals(true);
  writeFiles_->setChecked(store_.writeEXIFToDisk());
  writeFiles_->blockSignals(false);
  const MissingGPSCluster* cluster = store_.selectedCluster();
  const size_t films = store_.externalFilmPhotosInSelectedCluster().size();
  filmTimes_->setVisible(films > 0 && cluster);
  if (films > 0 && cluster) {
    filmTimes_->setText(QStringLiteral("将 %1 张胶片拍摄时间改至本组时段（%2）")
                            .arg(films)
                            .arg(cluster->timeLabel.isEmpty() ? cluster->date : cluster->timeLabel));
  }
  filmTimes_->blockSignals(true);
  filmTimes_->setChecked(store_.syncFilmCaptureTime());
  filmTimes_->blockSignals(false);

  const int count = store_.activeWriteCount();
  const bool writing = store_.isWriting();
  const bool enabled = !writing && at.has_value();
  QString text = count < 1 ? QStringLiteral("写入 GPS") : QStringLiteral("确认写入已选 %1 张").arg(count);
  if (writing) text.prepend(QStringLiteral("正在写入… "));
  if (!writing && store_.justSavedPulse()) text.prepend(QStringLiteral("✓ "));
  write_->setText(text);
  write_->setEnabled(enabled);
  const QColor fill = store_.justSavedPulse() ? DS::Color::success.current() : DS::Color::accent.current();
  write_->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; color: white; font-weight: bold; background: "
                                       "rgba(%1,%2,%3,%4); }")
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(enabled ? 1.0 : 0.45));
}
