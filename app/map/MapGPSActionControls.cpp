#include "MapGPSActionControls.h"

#include "MapGPSAssistStore.h"
#include "design/DS.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MapGPSActionControls::MapGPSActionControls(MapGPSAssistStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.gps.pick"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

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

  writeFiles_ = new QCheckBox(QStringLiteral("同步无损写入原图 EXIF（RAW 自动生成 .xmp）"));
  writeFiles_->setObjectName(QStringLiteral("map.gps.write.exif"));
  writeFiles_->setFocusPolicy(Qt::NoFocus);
  connect(writeFiles_, &QCheckBox::toggled, this, [this](bool on) { store_.setWriteEXIFToDisk(on); });
  layout->addWidget(writeFiles_);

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
                      &MapGPSAssistStore::writingChanged, &MapGPSAssistStore::writeOptionsChanged}) {
    connect(&store_, signal, this, &MapGPSActionControls::refresh);
  }
  refresh();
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
    title_->setText(QStringLiteral("AI 已为您选定建议落点"));
    detail_->setText(QString::asprintf("%.5f, %.5f · ", at->latitude, at->longitude) +
                     (pan ? QStringLiteral("双指滑图对准中心") : QStringLiteral("点击地图或拖标微调")));
    detail_->show();
  }
  writeFiles_->blockSignals(true);
  writeFiles_->setChecked(store_.writeEXIFToDisk());
  writeFiles_->blockSignals(false);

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
