#include "DuplicatePhotoTile.h"

#include "CenteredPillBadge.h"
#include "DuplicateTextLabel.h"
#include "DuplicateTileButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

constexpr DynamicColor kExtraBadge{{0, 0, 0, 0.68f}, {0, 0, 0, 0.68f}};
constexpr DynamicColor kCopyBg{{1, 1, 1, 0.048f}, {0.12f, 0.10f, 0.08f, 0.036f}};
constexpr DynamicColor kCopyBorder{{1, 1, 1, 0.095f}, {0.12f, 0.10f, 0.08f, 0.085f}};
constexpr DynamicColor kThumbBg{{1, 1, 1, 0.05f}, {0, 0, 0, 0.05f}};

QFont badgeFont() { return DS::Font::system(9.5, QFont::Bold); }

}  // namespace

QString DuplicatePhotoTile::roleText(Role role) {
  switch (role) {
    case Role::master:
      return QStringLiteral("保留母本");
    case Role::backup:
      return QStringLiteral("保留备份");
    case Role::keptBackup:
      return QStringLiteral("备份副本");
    case Role::duplicate:
      break;
  }
  return QStringLiteral("重复副本");
}

DuplicatePhotoTile::DuplicatePhotoTile(QWidget* parent)
    : QWidget(parent),
      roleBadge_(new CenteredPillBadge(badgeFont(), DynamicColor::fixed(Qt::white), 8, 19, this)),
      extraBadge_(new CenteredPillBadge(badgeFont(), DynamicColor::fixed(Qt::white), 7, 19, this)),
      trashBtn_(new DuplicateTileButton(DuplicateTileButton::Kind::Trash, this)),
      nameLabel_(new DuplicateTextLabel(DS::Font::system(11.2, QFont::DemiBold), DS::System::label, Qt::ElideMiddle, this)),
      metaLabel_(new DuplicateTextLabel(DS::Font::system(9.8, QFont::Normal, DS::Font::Design::Monospaced),
                                        DS::System::secondaryLabel, Qt::ElideRight, this)),
      folderBtn_(new DuplicateTileButton(DuplicateTileButton::Kind::Folder, this)) {
  extraBadge_->hide();
  extraBadge_->setFill(kExtraBadge);
  connect(trashBtn_, &QAbstractButton::clicked, this, [this] {
    if (onTrashSingle_) onTrashSingle_();
  });
  connect(folderBtn_, &QAbstractButton::clicked, this, [this] {
    if (onReveal_) onReveal_();
  });
}

QRect DuplicatePhotoTile::thumbRect() const { return QRect(8, 8, std::max(width() - 16, 60), kThumbHeight); }

void DuplicatePhotoTile::configure(const DuplicatePhotoItem& item, const QString& location, Role role,
                                   const std::optional<QString>& extraCountBadge,
                                   const QUrl& thumbURL, std::function<void()> onPreview, std::function<void()> onReveal,
                                   std::function<void()> onTrashSingle) {
  ++loadGeneration_;  // a load still on its way paints nothing any more
  isKeepRole_ = role != Role::duplicate;
  currentURL_ = thumbURL;
  onPreview_ = std::move(onPreview);
  onReveal_ = std::move(onReveal);
  onTrashSingle_ = std::move(onTrashSingle);
  roleBadge_->setText(roleText(role));
  trashBtn_->setVisible(role == Role::duplicate || role == Role::keptBackup);
  trashBtn_->setToolTip(role == Role::keptBackup
                            ? QStringLiteral("这是备份中的副本，一键清理不会移动它；确需删除时可单独移入回收站")
                            : DuplicateTileButton::kTrashToolTip);
  extraBadge_->setVisible(extraCountBadge.has_value());
  if (extraCountBadge) extraBadge_->setText(*extraCountBadge);
  nameLabel_->setText(item.displayName());
  metaLabel_->setText(item.sizeText() + QStringLiteral(" · ") + item.pixelText());
  folderBtn_->setText(QStringLiteral(" ") + location);
  folderBtn_->setAccessibleName(location);
  folderBtn_->setToolTip(item.filePath);
  applyRoleColors();
  layoutParts();

  if (thumbURL.isEmpty()) {
    setThumbnail(QImage());
  } else if (const QImage cached = ThumbnailLoader::syncCachedImage(thumbURL); !cached.isNull()) {
    setThumbnail(cached);
  } else {
    setThumbnail(QImage());
    loadThumbnail(thumbURL, loadGeneration_);
  }
  update();
}

void DuplicatePhotoTile::clearThumbnail() {
  ++loadGeneration_;
  currentURL_ = QUrl();
  setThumbnail(QImage());
}

void DuplicatePhotoTile::setThumbnail(const QImage& image) {
  thumbnail_ = image;
  scaled_ = QPixmap();
}

const QPixmap& DuplicatePhotoTile::scaledThumbnail() {
  const QSize box = thumbRect().size();
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(box) * ratio).toSize();
  if (thumbnail_.isNull() || (!scaled_.isNull() && scaled_.size() == pixels)) return scaled_;
  // Aspect fill: the image covers the box, centred, its overflow cut off.
  const QImage filled = thumbnail_.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QRect cut((filled.width() - pixels.width()) / 2, (filled.height() - pixels.height()) / 2, pixels.width(),
                  pixels.height());
  // The box's rounded corners are cut once here, not clipped on every paint.
  QPixmap rounded(pixels);
  rounded.fill(Qt::transparent);
  {
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), 9.5 * ratio, 9.5 * ratio);
    p.setClipPath(corners);
    p.drawImage(QPoint(0, 0), filled, cut);
  }
  rounded.setDevicePixelRatio(ratio);
  scaled_ = rounded;
  return scaled_;
}

QCoro::Task<> DuplicatePhotoTile::loadThumbnail(QUrl url, quint64 generation) {
  QPointer<DuplicatePhotoTile> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(url);
  // Reconfigured, hidden or gone meanwhile: the image belongs to another item.
  if (!self || generation != loadGeneration_ || url != currentURL_) co_return;
  setThumbnail(image);
  update(thumbRect());
}

void DuplicatePhotoTile::applyRoleColors() {
  roleBadge_->setFill((isKeepRole_ ? DS::Color::success : DS::Color::accent).withOpacity(0.92));
  update();
}

void DuplicatePhotoTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void DuplicatePhotoTile::layoutParts() {
  const int w = width();
  const QRect thumb = thumbRect();
  roleBadge_->setGeometry(thumb.x() + 7, thumb.y() + 7, roleBadge_->intrinsicSize().width(), roleBadge_->intrinsicSize().height());
  trashBtn_->setGeometry(thumb.x() + thumb.width() - 31, thumb.y() + 6, 24, 24);
  const QSize extra = extraBadge_->intrinsicSize();
  extraBadge_->setGeometry(thumb.right() + 1 - extra.width() - 7, thumb.bottom() + 1 - extra.height() - 7, extra.width(),
                           extra.height());
  nameLabel_->setGeometry(10, 151, w - 20, 16);
  metaLabel_->setGeometry(10, 169, w - 20, 14);
  folderBtn_->setGeometry(9, 185, w - 18, 16);
}

void DuplicatePhotoTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const QRectF tile = QRectF(rect()).adjusted(0.425, 0.425, -0.425, -0.425);
  const QColor green = DS::Color::success.resolve(dark);
  QColor fill = isKeepRole_ ? green : kCopyBg.resolve(dark);
  QColor border = isKeepRole_ ? green : kCopyBorder.resolve(dark);
  if (isKeepRole_) {
    fill.setAlphaF(0.06f);
    border.setAlphaF(0.34f);
  }
  QPainterPath shape;
  shape.addRoundedRect(tile, 13, 13);
  p.fillPath(shape, fill);
  p.setPen(QPen(border, 0.85));
  p.drawPath(shape);

  const QRectF thumb = thumbRect();
  QPainterPath box;
  box.addRoundedRect(thumb, 9.5, 9.5);
  p.fillPath(box, kThumbBg.resolve(dark));
  if (const QPixmap& scaled = scaledThumbnail(); !scaled.isNull()) p.drawPixmap(thumb.topLeft(), scaled);
}

void DuplicatePhotoTile::mousePressEvent(QMouseEvent* event) {
  // The release of a press on the thumbnail comes here; elsewhere the press goes on up.
  if (event->button() == Qt::LeftButton && thumbRect().contains(event->position().toPoint())) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void DuplicatePhotoTile::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (event->button() != Qt::LeftButton || !thumbRect().contains(at.toPoint())) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // A click that just misses the Trash button is not a preview.
  if (!trashBtn_->isHidden() && QRectF(trashBtn_->geometry()).adjusted(-3, -3, 3, 3).contains(at)) return;
  if (onPreview_) onPreview_();
}
