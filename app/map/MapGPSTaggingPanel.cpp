#include "MapGPSTaggingPanel.h"

#include "MapGPSActionControls.h"
#include "MapGPSAssistStore.h"
#include "MapGPSClusterCard.h"
#include "MapGPSQuickLookSheet.h"
#include "GPSAssetThumbCache.h"
#include "core/TabTourRuntime.h"
#include "design/ColdCacheStatusBanner.h"
#include "gallery/HandoffScopeBanner.h"
#include "design/DSSegmentedControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

MapGPSTaggingPanel::MapGPSTaggingPanel(MapGPSAssistStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.gps.panel"));
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#map\\.gps\\.panel { background: palette(window); border-left: 1px solid rgba(128,128,128,60); }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 10);
  layout->setSpacing(10);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("智能补全定位"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(12);
  titleFont.setBold(true);
  title->setFont(titleFont);
  counts_ = new QLabel;
  counts_->setObjectName(QStringLiteral("map.gps.counts"));
  titles->addWidget(title);
  titles->addWidget(counts_);
  header->addLayout(titles, 1);
  reload_ = new QToolButton;
  reload_->setText(QStringLiteral("↻"));
  reload_->setToolTip(QStringLiteral("重新扫描"));
  close_ = new QToolButton;
  close_->setText(QStringLiteral("✕"));
  for (QToolButton* b : {reload_, close_}) {
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    header->addWidget(b);
  }
  layout->addLayout(header);

  source_ = new DSSegmentedControl(QStringList{QStringLiteral("本地文件夹"), QStringLiteral("系统相册")});
  source_->setFocusPolicy(Qt::NoFocus);
  const auto shownSource = [this] {
    source_->setSelection(store_.source() == MapGPSAssistStore::Source::system ? QStringLiteral("系统相册")
                                                                               : QStringLiteral("本地文件夹"));
  };
  shownSource();
  source_->setToolTip(QStringLiteral("本地文件夹：图库索引里的照片；系统相册：系统相册里的照片"));
  connect(source_, &DSSegmentedControl::selectionChanged, this, [this] {
    store_.setSource(source_->selection() == 1 ? MapGPSAssistStore::Source::system : MapGPSAssistStore::Source::local);
  });
  connect(&store_, &MapGPSAssistStore::sourceChanged, this, [this] {
    const auto shownSource = [this] {
    source_->setSelection(store_.source() == MapGPSAssistStore::Source::system ? QStringLiteral("系统相册")
                                                                               : QStringLiteral("本地文件夹"));
  };
  shownSource();
  });
  layout->addWidget(source_);

  auto* dayScroll = new QScrollArea;
  dayScroll->setFrameShape(QFrame::NoFrame);
  dayScroll->setWidgetResizable(true);
  dayScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for the scroll bar under the chips: with many days it appears and would cut them.
  dayScroll->setFixedHeight(44 + dayScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dayScroll));
  days_ = new QWidget;
  daysLayout_ = new QHBoxLayout(days_);
  daysLayout_->setContentsMargins(0, 0, 0, 0);
  daysLayout_->setSpacing(6);
  dayScroll->setWidget(days_);
  layout->addWidget(dayScroll);

  handoffBanner_ = new HandoffScopeBanner(HandoffToken{}, QStringLiteral("查看全部无定位"));
  handoffBanner_->setObjectName(QStringLiteral("map.gps.handoff"));
  handoffBanner_->hide();
  layout->addWidget(handoffBanner_);
  connect(handoffBanner_, &HandoffScopeBanner::exitRequested, this, [this] { store_.clearHandoffScope(true); });
  connect(&store_, &MapGPSAssistStore::handoffChanged, this, &MapGPSTaggingPanel::refreshHandoff);

  cacheBanner_ = new ColdCacheStatusBanner;
  layout->addWidget(cacheBanner_);
  connect(cacheBanner_, &ColdCacheStatusBanner::refreshRequested, this, [this] { store_.load(true); });
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("map.gps.status"));
  status_->setWordWrap(true);
  layout->addWidget(status_);

  auto* dayRow = new QHBoxLayout;
  dayTitle_ = new QLabel;
  dayRow->addWidget(dayTitle_, 1);
  // The day's confident clusters, each at its own proposal, in one go.
  batch_ = new QPushButton;
  batch_->setObjectName(QStringLiteral("map.gps.batch"));
  batch_->setFocusPolicy(Qt::NoFocus);
  batch_->setToolTip(QStringLiteral("把当天高置信度的分组写入各自的 AI 建议落点"));
  batch_->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; padding: 3px 9px; color: white; background: #2E9E5B; }"
                                       "QPushButton:disabled { background: rgba(46,158,91,110); }"));
  connect(batch_, &QPushButton::clicked, this, [this] {
    if (!store_.isWriting()) store_.batchApplyHighConfidenceInDay();
  });
  connect(&store_, &MapGPSAssistStore::writingChanged, this, [this] { batch_->setEnabled(!store_.isWriting()); });
  dayRow->addWidget(batch_);
  layout->addLayout(dayRow);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(10);
  scroll->setWidget(list_);
  layout->addWidget(scroll, 1);

  // The chosen position, how the map sets it and the write: inside the opened card.
  controls_ = new MapGPSActionControls(store_, this);
  controls_->hide();

  quickLook_ = new MapGPSQuickLookSheet(this);
  connect(quickLook_, &MapGPSQuickLookSheet::photoChanged, this, [this](const QString& path) { store_.focusSinglePhoto(path); });

  connect(reload_, &QToolButton::clicked, this, [this] { store_.load(true); });
  connect(close_, &QToolButton::clicked, this, &MapGPSTaggingPanel::closeRequested);
  connect(&store_, &MapGPSAssistStore::countsChanged, this, &MapGPSTaggingPanel::refreshCounts);
  connect(&store_, &MapGPSAssistStore::clustersChanged, this, [this] {
    refreshDays();
    refreshCards();
  });
  connect(&store_, &MapGPSAssistStore::isLoadingChanged, this, &MapGPSTaggingPanel::refreshCards);
  connect(&store_, &MapGPSAssistStore::selectedClusterIDChanged, this, &MapGPSTaggingPanel::refreshMarks);
  connect(&store_, &MapGPSAssistStore::selectedPhotosChanged, this, &MapGPSTaggingPanel::refreshMarks);
  connect(&store_, &MapGPSAssistStore::focusedPhotoPathChanged, this, &MapGPSTaggingPanel::refreshMarks);
  connect(&store_, &MapGPSAssistStore::statusMessageChanged, this, &MapGPSTaggingPanel::refreshBanners);
  connect(&store_, &MapGPSAssistStore::cacheStateChanged, this, &MapGPSTaggingPanel::refreshBanners);
  qApp->installEventFilter(this);
  refreshCounts();
  refreshDays();
  refreshCards();
  refreshBanners();
}

MapGPSTaggingPanel::~MapGPSTaggingPanel() { qApp->removeEventFilter(this); }

void MapGPSTaggingPanel::refreshCounts() {
  const QLocale locale;
  counts_->setText(QStringLiteral("待补 %1 张 · AI 可推断 %2 张")
                       .arg(locale.toString(store_.totalMissing()), locale.toString(store_.inferable())));
}

void MapGPSTaggingPanel::refreshDays() {
  while (QLayoutItem* item = daysLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const MissingGPSDaySummary& day : store_.days()) {
    auto* pill = new QPushButton(QStringLiteral("%1  %2").arg(day.date.mid(5), QString::number(day.photoCount)));
    pill->setObjectName(QStringLiteral("map.gps.day"));
    pill->setCheckable(true);
    pill->setChecked(day.date == store_.selectedDate());
    pill->setFocusPolicy(Qt::NoFocus);
    pill->setToolTip(day.date);
    pill->setStyleSheet(QStringLiteral("QPushButton { border-radius: 13px; padding: 5px 11px; background: rgba(128,128,128,40); }"
                                       "QPushButton:checked { background: #F18B3E; color: white; font-weight: bold; }"));
    // The chosen pill is bold, which the style's size hint does not measure: room for the bold text.
    QFont bold = pill->font();
    bold.setBold(true);
    pill->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(pill->text()) + 2 * 11 + 8);
    const QString date = day.date;
    connect(pill, &QPushButton::clicked, this, [this, date] { store_.selectDay(date); });
    daysLayout_->addWidget(pill);
  }
  daysLayout_->addStretch();
}

void MapGPSTaggingPanel::refreshCards() {
  parkControls();
  while (QLayoutItem* item = listLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  cards_.clear();
  const QString date = store_.selectedDate();
  const size_t confident = store_.highConfidenceClustersInDay().size();
  batch_->setVisible(confident > 0);
  batch_->setText(QStringLiteral("AI 一键补全 %1 组").arg(confident));
  dayTitle_->setText(date.isEmpty() ? QStringLiteral("当天待补时段")
                                    : QStringLiteral("%1 待补时段 · %2 组").arg(date).arg(store_.visibleClusters().size()));
  if (store_.visibleClusters().empty()) {
    auto* empty = new QLabel(store_.isLoading() ? QStringLiteral("正在按天聚合无定位照片…") : QStringLiteral("✓ 当天已全部补全定位"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(80);
    listLayout_->addWidget(empty);
  }
  for (const MissingGPSCluster& cluster : store_.visibleClusters()) {
    auto* card = new MapGPSClusterCard(cluster);
    cards_.insert(cluster.id, card);
    connect(card, &MapGPSClusterCard::toggled, this, [this](const QString& id) {
      if (store_.selectedClusterID() == id) {
        store_.clearActiveSelection();
      } else {
        store_.selectCluster(id);
      }
    });
    connect(card, &MapGPSClusterCard::photoClicked, this, [this](const QString& path) { store_.focusSinglePhoto(path); });
    connect(card, &MapGPSClusterCard::photoMarkClicked, this, [this](const QString& path) { store_.togglePhotoSelection(path); });
    connect(card, &MapGPSClusterCard::photoDoubleClicked, this, [this](const QString& path) {
      store_.focusSinglePhoto(path);
      openQuickLook();
    });
    connect(card, &MapGPSClusterCard::selectAllClicked, this, [this] { store_.selectAll(); });
    connect(card, &MapGPSClusterCard::expandToggled, this, [this, card] { loadThumbnails(card); });
    listLayout_->addWidget(card);
  }
  listLayout_->addStretch();
  refreshMarks();
}

void MapGPSTaggingPanel::refreshMarks() {
  MapGPSClusterCard* opened = cards_.value(store_.selectedClusterID());
  if (!opened || opened->controls() != controls_) parkControls();
  for (MapGPSClusterCard* card : std::as_const(cards_)) {
    const bool open = card == opened;
    card->setOpen(open);
    if (open) card->setControls(controls_);
    card->setMarks(open ? store_.selectedPhotoPaths() : QSet<QString>{}, store_.focusedPhotoPath());
    loadThumbnails(card);
  }
}

void MapGPSTaggingPanel::loadThumbnails(MapGPSClusterCard* card) {
  QPointer<MapGPSClusterCard> target(card);
  for (const QString& path : card->visiblePaths()) {
    if (path.isEmpty()) continue;
    GPSAssetThumbCache::load(path, [target, path](const QImage& image) {
      if (target) target->setThumbnail(path, image);
    });
  }
}

void MapGPSTaggingPanel::refreshBanners() {
  ColdCacheStatusBanner::Inputs inputs;
  inputs.cachedRevision = store_.isShowingStaleCache() ? store_.cachedRevision() : std::nullopt;
  inputs.liveRevision = store_.liveRevision();
  inputs.isValidating = store_.isLoading() && store_.isShowingStaleCache();
  inputs.checkFailed = store_.liveCheckFailed();
  cacheBanner_->setInputs(inputs);
  const QString message = store_.statusMessage();
  status_->setVisible(!message.isEmpty());
  const bool error = message.contains(QStringLiteral("失败")) || message.contains(QStringLiteral("请先")) ||
                     message.contains(QStringLiteral("未授予"));
  // A success text that ends in its own check mark gets no second one.
  const QString mark = error ? QStringLiteral("⚠ ") : message.endsWith(QStringLiteral("✓")) ? QString() : QStringLiteral("✓ ");
  status_->setText(mark + message);
  status_->setStyleSheet(error ? QStringLiteral("color: #E5484D;") : QStringLiteral("color: #2E9E5B;"));
}

void MapGPSTaggingPanel::refreshHandoff() {
  const std::optional<HandoffToken>& token = store_.activeHandoffToken();
  handoffBanner_->setVisible(token.has_value() || store_.isResolvingHandoff());
  if (token) handoffBanner_->setToken(*token);
  handoffBanner_->setResolved(store_.isResolvingHandoff(), store_.handoffAcceptedCount(), store_.handoffExcludedSummary());
}

void MapGPSTaggingPanel::parkControls() {
  if (controls_->parentWidget() == this) return;
  if (auto* card = qobject_cast<MapGPSClusterCard*>(controls_->parentWidget())) card->setControls(nullptr);
  controls_->hide();
  controls_->setParent(this);
}

bool MapGPSTaggingPanel::openQuickLook() {
  const MissingGPSCluster* cluster = store_.selectedCluster();
  const QString path = store_.focusedPhotoPath();
  if (!cluster || path.isEmpty()) return false;
  quickLook_->show(cluster->photos, path);
  return true;
}

bool MapGPSTaggingPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  // Only while the panel is on screen: a hidden map page must not take Space from the others,
  // nor the panel from a workspace tour.
  if (!isVisible() || TabTourRuntime::isActive) return false;
  QWidget* focus = QApplication::focusWidget();
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat() && key->key() == Qt::Key_Space) return true;
  if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
    if (quickLook_->isVisible()) {
      quickLook_->hide();
      return true;
    }
    return openQuickLook();
  }
  if (quickLook_->isVisible() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
    quickLook_->step(key->key() == Qt::Key_Left ? -1 : 1);
    return true;
  }
  return false;
}
