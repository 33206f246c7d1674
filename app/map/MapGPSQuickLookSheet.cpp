#include "MapGPSQuickLookSheet.h"

#include "PhotoMapBubblePinLoader.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

MapGPSQuickLookSheet::MapGPSQuickLookSheet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("map.gps.quicklook"));
  setWindowTitle(QStringLiteral("照片大图"));
  setFixedSize(820, 600);
  setStyleSheet(QStringLiteral("#map\\.gps\\.quicklook { background: #111; } QLabel { color: white; }"
                               "QPushButton { color: white; background: rgba(255,255,255,46); border-radius: 18px;"
                               " font-weight: bold; } QPushButton:disabled { background: rgba(255,255,255,13); }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 14);
  image_ = new QLabel;
  image_->setAlignment(Qt::AlignCenter);
  image_->setMinimumSize(1, 1);
  layout->addWidget(image_, 1);
  caption_ = new QLabel;
  caption_->setAlignment(Qt::AlignCenter);
  layout->addWidget(caption_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(18, 0, 18, 0);
  prev_ = new QPushButton(QStringLiteral("‹"));
  next_ = new QPushButton(QStringLiteral("›"));
  for (QPushButton* b : {prev_, next_}) {
    b->setFixedSize(36, 36);
    b->setFocusPolicy(Qt::NoFocus);
  }
  row->addWidget(prev_);
  row->addStretch();
  row->addWidget(next_);
  layout->addLayout(row);
  connect(prev_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { step(1); });
}

void MapGPSQuickLookSheet::show(const std::vector<MissingGPSPhotoItem>& photos, const QString& path) {
  photos_ = photos;
  path_ = path;
  refresh();
  QDialog::show();
}

int MapGPSQuickLookSheet::index() const {
  for (size_t i = 0; i < photos_.size(); ++i) {
    if (photos_[i].filePath == path_) return static_cast<int>(i);
  }
  return -1;
}

bool MapGPSQuickLookSheet::step(int delta) {
  const int at = std::max(index(), 0) + delta;
  if (at < 0 || at >= static_cast<int>(photos_.size())) return false;
  path_ = photos_[size_t(at)].filePath;
  refresh();
  emit photoChanged(path_);
  return true;
}

void MapGPSQuickLookSheet::refresh() {
  const int at = index();
  const MissingGPSPhotoItem* photo = at >= 0 ? &photos_[size_t(at)] : nullptr;
  QStringList parts;
  if (photo) parts << photo->fileName << photo->captureTime << photo->cameraModel;
  parts << QStringLiteral("%1 / %2").arg(at + 1).arg(photos_.size());
  parts.removeAll(QString());
  caption_->setText(parts.join(QStringLiteral(" · ")));
  prev_->setVisible(photos_.size() >= 2);
  next_->setVisible(photos_.size() >= 2);
  prev_->setEnabled(at > 0);
  next_->setEnabled(at + 1 < static_cast<int>(photos_.size()));
  image_->setPixmap({});
  image_->setText(QStringLiteral("正在载入…"));
  const quint64 token = ++loadToken_;
  const QString path = path_;
  auto* watcher = new QFutureWatcher<QImage>(this);
  QPointer<MapGPSQuickLookSheet> self(this);
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, self, watcher, token] {
    watcher->deleteLater();
    if (!self || token != loadToken_) return;
    const QImage image = watcher->result();
    // A file that cannot be read says so rather than spinning for ever.
    if (image.isNull()) {
      image_->setText(QStringLiteral("无法载入这张照片"));
      return;
    }
    image_->setText(QString());
    image_->setPixmap(QPixmap::fromImage(image).scaled(image_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  });
  watcher->setFuture(QtConcurrent::run([path] { return PhotoMapBubblePinLoader::decodeLocalThumbnail(path, 1800); }));
}
