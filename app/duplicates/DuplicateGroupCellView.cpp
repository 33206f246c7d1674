#include "DuplicateGroupCellView.h"

#include "CenteredCapsuleActionView.h"
#include "CenteredPillBadge.h"
#include "DuplicatePhotoTile.h"
#include "DuplicateTileButton.h"
#include "NativeDuplicatesStore.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxBackupTiles = 3;
constexpr qreal kTitleTop = 17;
constexpr qreal kTitleHeight = 16;

QFont titleFont() { return DS::Font::system(12.5, QFont::DemiBold); }

}  // namespace

QString DuplicateGroupCellView::titleFor(const DuplicateExactGroup& group) {
  QString title = QStringLiteral("完全相同 · 共 %1 份").arg(group.copyCount());
  if (const qint64 backups = group.protectedBackupCount(); backups > 0) {
    title += QStringLiteral(" · %1 份备份已保护").arg(backups);
  }
  if (const qint64 kept = group.keptBackupCount(); kept > 0) {
    title += QStringLiteral(" · %1 份在备份中，不参与一键清理").arg(kept);
  }
  return title;
}

QString DuplicateGroupCellView::buttonTitleFor(const DuplicateExactGroup& group) {
  return QStringLiteral("清理 %1 个副本").arg(group.toDelete.size());
}

DuplicateGroupCellView::DuplicateGroupCellView(QWidget* parent)
    : QWidget(parent),
      savePill_(new CenteredPillBadge(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced),
                                      DS::Color::success, 9, 21, this)),
      cleanGroupButton_(new CenteredCapsuleActionView(QStringLiteral("trash"), this)) {
  setObjectName(reuseID);
  savePill_->setFill(DS::Color::success.withOpacity(0.12));
  connect(cleanGroupButton_, &QAbstractButton::clicked, this, &DuplicateGroupCellView::cleanGroupClicked);
  for (auto& tile : tiles_) {
    tile = new DuplicatePhotoTile(this);
    tile->hide();
  }
}

QRect DuplicateGroupCellView::cardRect() const {
  const qreal cw = std::min<qreal>(DS::Layout::maxContentWidth, std::max<qreal>(width() - 2 * DS::Layout::pageH, 360));
  return QRect(int(std::floor((width() - cw) * 0.5)), 0, int(cw), height());
}

void DuplicateGroupCellView::configure(const DuplicateExactGroup& group, const QUrl& baseURL, bool isCleaning,
                                       std::function<void(const DuplicatePhotoItem&)> onPreview,
                                       std::function<void(const QString&)> onReveal,
                                       std::function<void(const QStringList&)> onTrashPaths) {
  currentGroup_ = group;
  onTrashPaths_ = onTrashPaths;
  title_ = titleFor(group);
  titleWidth_ = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title_));
  setAccessibleName(title_);
  setAccessibleDescription(title_);
  savePill_->setText(group.toDelete.empty() ? QStringLiteral("备份已保留") : QStringLiteral("可释放 ") + group.reclaimableText());
  cleanGroupButton_->setTitle(buttonTitleFor(group));
  // Copies in a kept backup are moved one by one, by their own tiles, never by the card.
  cleanGroupButton_->setVisible(!group.toDelete.empty());
  setCleaningDisabled(isCleaning);

  struct Pick {
    const DuplicatePhotoItem* item;
    DuplicatePhotoTile::Role role;
  };
  std::vector<Pick> picks{{&group.keep, DuplicatePhotoTile::Role::master}};
  if (group.protectedBackups) {
    for (size_t i = 0; i < std::min<size_t>(kMaxBackupTiles, group.protectedBackups->size()); ++i) {
      picks.push_back({&(*group.protectedBackups)[i], DuplicatePhotoTile::Role::backup});
    }
  }
  // A redundant copy keeps a tile of its own, so the card's clean button is never the only
  // sign of what it moves.
  if (group.keptBackups) {
    const size_t room = size_t(kTileCount) - picks.size() - (group.toDelete.empty() ? 0 : 1);
    for (size_t i = 0; i < std::min(room, group.keptBackups->size()); ++i) {
      picks.push_back({&(*group.keptBackups)[i], DuplicatePhotoTile::Role::keptBackup});
    }
  }
  for (size_t i = 0; i < group.toDelete.size() && picks.size() < size_t(kTileCount); ++i) {
    picks.push_back({&group.toDelete[i], DuplicatePhotoTile::Role::duplicate});
  }
  const qint64 hidden = group.copyCount() - static_cast<qint64>(picks.size());
  for (size_t i = 0; i < tiles_.size(); ++i) {
    DuplicatePhotoTile* tile = tiles_[i];
    if (i >= picks.size()) {
      tile->clearThumbnail();
      tile->hide();
      continue;
    }
    const DuplicatePhotoItem item = *picks[i].item;
    std::optional<QString> extra;
    if (i + 1 == picks.size() && hidden > 0) extra = QStringLiteral("+%1 份").arg(hidden);
    tile->configure(
        item, group.distinctLocationLabel(item), picks[i].role, extra, NativeDuplicatesStore::makeThumbnailURL(baseURL, item.filePath),
        [onPreview, item] {
          if (onPreview) onPreview(item);
        },
        [onReveal, path = item.filePath] {
          if (onReveal) onReveal(path);
        },
        [onTrashPaths, path = item.filePath] {
          if (onTrashPaths) onTrashPaths({path});
        });
    tile->show();
  }
  layoutParts();
  update();
}

void DuplicateGroupCellView::setCleaningDisabled(bool disabled) {
  cleanGroupButton_->setEnabled(!disabled);
  for (DuplicatePhotoTile* tile : tiles_) tile->trashButton()->setEnabled(!disabled);
}

void DuplicateGroupCellView::cleanGroupClicked() {
  if (!currentGroup_ || !onTrashPaths_) return;
  QStringList paths;
  for (const DuplicatePhotoItem& item : currentGroup_->toDelete) paths << item.filePath;
  onTrashPaths_(paths);
}

void DuplicateGroupCellView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void DuplicateGroupCellView::layoutParts() {
  const QRect card = cardRect();
  const QSize pill = savePill_->intrinsicSize();
  savePill_->setGeometry(card.x() + int(28 + titleWidth_ + 10), int(std::floor((kTitleHeight - pill.height()) * 0.5 + kTitleTop)),
                         pill.width(), pill.height());
  const int buttonWidth = cleanGroupButton_->intrinsicWidth();
  cleanGroupButton_->setGeometry(card.x() + card.width() - 16 - buttonWidth, 12, buttonWidth,
                                 CenteredCapsuleActionView::kPillHeight);
  std::vector<DuplicatePhotoTile*> shown;
  for (DuplicatePhotoTile* tile : tiles_) {
    if (!tile->isHidden()) shown.push_back(tile);
  }
  if (shown.empty()) return;
  const int n = int(shown.size());
  const int tw = std::min(int(std::floor((card.width() - 32 - (n - 1) * 12) / double(n))), 196);
  for (int i = 0; i < n; ++i) shown[size_t(i)]->setGeometry(card.x() + 16 + i * (tw + 12), 50, tw, height() - 64);
}

void DuplicateGroupCellView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const QRectF card = QRectF(cardRect()).adjusted(0.375, 0.375, -0.375, -0.375);
  QPainterPath shape;
  shape.addRoundedRect(card, 16, 16);
  p.fillPath(shape, DS::Color::cardFill.resolve(dark));
  p.setPen(QPen(DS::Color::hairline.resolve(dark), 0.75));
  p.drawPath(shape);
  p.setPen(Qt::NoPen);
  p.setBrush(DS::Color::accent.resolve(dark));
  p.drawEllipse(QRectF(card.x() + 16, 22, 6, 6));
  p.setPen(DS::System::label.resolve(dark));
  p.setFont(titleFont());
  p.drawText(QRectF(card.x() + 28, kTitleTop, titleWidth_ + 2, kTitleHeight + 2), Qt::AlignLeft | Qt::AlignVCenter, title_);
}
