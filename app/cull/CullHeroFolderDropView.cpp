#include "CullHeroFolderDropView.h"

#include "NativeCullStore.h"

#include "design/DS.h"
#include "design/DSInk.h"
#include "design/DSPhotoFolderView.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

CullHeroFolderDropView::CullHeroFolderDropView(const NativeCullStore& store, QStringList coverPaths, qint64 folderCount,
                                               std::function<void()> onChoose, std::function<void(QString)> onDropFolder,
                                               QWidget* parent)
    : QWidget(parent), onChoose_(std::move(onChoose)), onDropFolder_(std::move(onDropFolder)) {
  setObjectName(QStringLiteral("cull.dropTarget"));
  setAcceptDrops(true);
  setCursor(Qt::PointingHandCursor);
  view_ = new DSPhotoFolderView(coverPaths, QSizeF(216, 146), this);
  view_->setThumbnailSource(&ThumbnailLoader::shared(), store.baseUrl());
  view_->setSubBadgeText(folderCount >= 1 ? std::optional<QString>(QStringLiteral("%1 个拍摄夹").arg(folderCount))
                                          : std::nullopt);
  view_->setInteractiveHover(true);
  // Above the folder, whose room for rising cards reaches over it.
  caption_ = new QLabel(this);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setFont(DS::Font::system(10.5, QFont::Medium));
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setTargeted(false);
}

QString CullHeroFolderDropView::caption() const {
  return targeted_ ? QStringLiteral("松开鼠标即可预览该拍摄文件夹") : QStringLiteral("支持直接从文件管理器拖入照片文件夹");
}

std::optional<QString> CullHeroFolderDropView::folderForDrop(const QList<QUrl>& urls) {
  if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
  const QFileInfo info(urls.first().toLocalFile());
  if (!info.exists()) return std::nullopt;
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void CullHeroFolderDropView::setTargeted(bool targeted) {
  targeted_ = targeted;
  view_->setOpen(targeted);
  view_->setBadgeText(targeted ? QStringLiteral("松开开始选片") : QStringLiteral("拖放或点击选目录"));
  caption_->setText(caption());
  DSInk::set(caption_, targeted ? DS::Color::accent : DS::System::secondaryLabel);
}

void CullHeroFolderDropView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->adjustSize();
  view_->move(QPoint(int((width() - view_->folderSize().width()) / 2), 18) - view_->folderRect().topLeft().toPoint());
  caption_->setGeometry(0, int(18 + view_->folderSize().height() + 8), width(), 18);
  caption_->raise();
}

void CullHeroFolderDropView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onChoose_) onChoose_();
}

void CullHeroFolderDropView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
      event->mimeData()->urls().first().isLocalFile()) {
    event->acceptProposedAction();
    setTargeted(true);
  }
}

void CullHeroFolderDropView::dragLeaveEvent(QDragLeaveEvent* event) {
  QWidget::dragLeaveEvent(event);
  setTargeted(false);
}

void CullHeroFolderDropView::dropEvent(QDropEvent* event) {
  setTargeted(false);
  const std::optional<QString> folder = folderForDrop(event->mimeData()->urls());
  if (!folder) return;
  event->acceptProposedAction();
  if (onDropFolder_) onDropFolder_(*folder);
}
