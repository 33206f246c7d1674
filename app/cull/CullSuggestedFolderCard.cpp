/*
 * Shows a suggested folder as a clickable card: a photo folder view above, and a caption strip
 * with name and path below. The card alone handles the mouse, since both children let mouse events
 * through to it. Entering or leaving goes through setHovering, which opens or closes the folder,
 * recolours the caption and tells listeners. The static helpers turn the suggestion's raw values
 * into display text.
 */
#include "CullSuggestedFolderCard.h"

#include "NativeCullStore.h"

#include "core/Paths.h"
#include "design/DS.h"
#include "design/DSFolderPalette.h"
#include "design/DSPhotoFolderView.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

// The name and path under the folder, drawn over the folder's room.
class CullSuggestedFolderCard::Caption : public QWidget {
 public:
  // Without this attribute the strip would take the clicks on the name and path, and the card's
  // own release handler would not get them directly.
  explicit Caption(CullSuggestedFolderCard& card) : QWidget(&card), card_(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    card_.paintCaptions(p);
  }

 private:
  CullSuggestedFolderCard& card_;
};

CullSuggestedFolderCard::CullSuggestedFolderCard(const NativeCullStore& store, CullFolderSuggestion folder,
                                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), action_(std::move(action)) {
  setObjectName(QStringLiteral("cull.folderCard"));
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  // From here on only folder_ may be read, because the folder parameter has been moved from.
  setToolTip(QStringLiteral("预览 ") + folder_.folderPath);
  QStringList photos;
  if (folder_.coverPath) photos << *folder_.coverPath;
  view_ = new DSPhotoFolderView(photos, QSizeF(192, 126), this);
  view_->setThumbnailSource(&ThumbnailLoader::shared(), store.baseUrl());
  view_->setBadgeText(countText(folder_));
  view_->setSubBadgeText(dateText(folder_.latest));
  // The second argument turns true above 50 RAW files: 50 gives false, 51 gives true.
  view_->setFolderPalette(DSFolderPalette::forSeed(folder_.folderPath, folder_.rawCount > 50));
  // The view's own hover is off because setHovering opens it, so the folder also opens while the
  // pointer is over the caption.
  view_->setInteractiveHover(false);
  view_->setAttribute(Qt::WA_TransparentForMouseEvents);
  view_->adjustSize();
  // Aligns the folder body, not the widget's corner, with (2, 22). If folderRect starts at (10,
  // 30) inside the view, the view moves to (-8, -8).
  view_->move(QPoint(2, 22) - view_->folderRect().topLeft().toPoint());
  // The folder's room for rising cards and shadow reaches over the captions; they lie above it.
  caption_ = new Caption(*this);
  // The strip starts at 154, 6 pixels below the 126 high folder, and takes the remaining 42 of the
  // card's 196.
  caption_->setGeometry(0, 22 + 126 + 6, kWidth, kHeight - (22 + 126 + 6));
}

QString CullSuggestedFolderCard::countText(const CullFolderSuggestion& f) {
  return f.rawCount >= 1 ? QStringLiteral("%1 张 · RAW %2").arg(f.count).arg(f.rawCount)
                         : QStringLiteral("%1 张").arg(f.count);
}

// Keeps the part before the first space and swaps its colons for dashes: "2024:05:01 10:20:30"
// gives "2024-05-01". An empty string gives no date at all, and a string of spaces comes back
// unchanged.
std::optional<QString> CullSuggestedFolderCard::dateText(const QString& latest) {
  if (latest.isEmpty()) return std::nullopt;
  const QStringList parts = latest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString date = parts.isEmpty() ? latest : parts.first();
  date.replace(QLatin1Char(':'), QLatin1Char('-'));
  return date;
}

// Names starting with the untitled-folder text say little alone, so the parent's name goes in
// front: "/p/Trip/未命名文件夹" shows as "Trip / 未命名文件夹". Directly under the root the parent has no name
// and the plain name is kept.
QString CullSuggestedFolderCard::displayName(const CullFolderSuggestion& f) {
  const QString parent = QFileInfo(QFileInfo(f.folderPath).path()).fileName();
  if (f.name.startsWith(QStringLiteral("未命名文件夹")) && !parent.isEmpty()) return parent + QStringLiteral(" / ") + f.name;
  return f.name;
}

QString CullSuggestedFolderCard::pathText(const QString& folderPath, const QString& home) {
  return Paths::abbreviatingHome(folderPath, home);
}

// Repeated calls with the same state stop here, so hoverChanged fires on real changes only. The
// flag is set before the signal, so a listener asking isHovering gets the new value.
void CullSuggestedFolderCard::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  view_->setOpen(hovering);
  caption_->update();
  emit hoverChanged(hovering);
}

void CullSuggestedFolderCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void CullSuggestedFolderCard::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

// Releasing outside the card cancels the click. The test of action_ is needed because calling an
// empty std::function throws.
void CullSuggestedFolderCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
}

// The painter belongs to the caption strip, so y counts from the strip's top, while width() is the
// card's. The two fit because the strip spans the full card width.
void CullSuggestedFolderCard::paintCaptions(QPainter& p) const {
  const qreal left = 4, w = width() - 8;
  qreal y = 4;
  const QFont name = DS::Font::system(12.5, QFont::DemiBold);
  p.setFont(name);
  p.setPen(hovering_ ? DS::Color::accent.current() : DS::System::label.current());
  p.drawText(QRectF(left, y, w, 16), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(name).elidedText(displayName(folder_), Qt::ElideRight, w));
  y += 16 + 2.5;
  const QFont micro = DS::Font::micro();
  p.setFont(micro);
  p.setPen(DS::System::secondaryLabel.current());
  // The path is elided in the middle, which keeps both its start and the folder's own name in
  // view.
  p.drawText(QRectF(left, y, w, 13), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(micro).elidedText(pathText(folder_.folderPath, Paths::home()), Qt::ElideMiddle, w));
}
