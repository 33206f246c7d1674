/*
 * Paints a row of small photo tiles with a count of the cuts that did not fit. setCuts() rebuilds
 * the photo objects, whose change signals schedule repaints, and paintEvent() then reads the
 * current frame and state of each photo to decide what to draw. The tiles share one spinner:
 * paintEvent() starts or stops it, and its ticks request the next repaint, so the animation runs
 * only while some tile needs it.
 */
#include "ReviewCutTiles.h"

#include "ReviewPhotoImage.h"
#include "ReviewPhotoPane.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"

#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSpacing = 9;
}

ReviewCutTiles::ReviewCutTiles(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("review.summary.tiles"));
  DSActivitySpinner::configure(spinner_);
  connect(&spinner_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

ReviewCutTiles::~ReviewCutTiles() = default;

void ReviewCutTiles::setCuts(const std::vector<GalleryStack>& cuts, bool isLightMode) {
  isLightMode_ = isLightMode;
  // Counts the whole list while photos_ stops at kShown, and moreText() lives off the difference:
  // 7 cuts give 5 tiles and "+2".
  total_ = static_cast<int>(cuts.size());
  // photos_ holds raw pointers, so the old photos must be deleted before clear() drops the last
  // handle on them here.
  for (ReviewPhotoImage* photo : photos_) delete photo;
  photos_.clear();
  for (int i = 0; i < total_ && i < kShown; ++i) {
    auto* photo = new ReviewPhotoImage(cuts[static_cast<size_t>(i)], QSizeF(kTile), devicePixelRatioF(),
                                       ReviewMediaTarget::ContentMode::fill, nullptr, this);
    // Connected before load(), so a change signalled during loading still repaints the row.
    connect(photo, &ReviewPhotoImage::changed, this, qOverload<>(&QWidget::update));
    // The summary never downloads from the cloud: a preview (or why there is none) will do.
    photo->setAllowCloudDownload(false);
    photo->load();
    photos_.push_back(photo);
  }
  updateGeometry();
  update();
}

QString ReviewCutTiles::moreText() const { return total_ > kShown ? QStringLiteral("+%1").arg(total_ - kShown) : QString(); }

QSize ReviewCutTiles::sizeHint() const {
  const int tiles = static_cast<int>(photos_.size());
  // 42 is the width paintEvent() gives the "+N" text, so the two must change together. With 7 cuts
  // the row is 5 * 104 + 4 * 9 + 51 = 607 wide.
  const int more = moreText().isEmpty() ? 0 : 42 + kSpacing;
  return {tiles * kTile.width() + std::max(0, tiles - 1) * kSpacing + more, kTile.height()};
}

void ReviewCutTiles::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const ReviewPalette palette(isLightMode_);
  qreal x = 0;
  bool spinning = false;
  for (ReviewPhotoImage* photo : photos_) {
    const QRectF tile(x, 0, kTile.width(), kTile.height());
    QPainterPath shape;
    shape.addRoundedRect(tile, 10, 10);
    painter.fillPath(shape, palette.cardPlaceholder());
    const ReviewPhotoPane::State state = ReviewPhotoPane::stateOf(*photo);
    const std::optional<ReviewDecodedFrame> frame = photo->frameToDraw();
    painter.save();
    painter.setClipPath(shape);
    if (frame) {
      const QSizeF image(frame->image.size());
      // The larger ratio makes the image cover the tile. A 400 x 200 image gets max(0.26, 0.44) =
      // 0.44 and is drawn 176 x 88, with 36 clipped off at either side.
      const qreal scale = std::max(tile.width() / image.width(), tile.height() / image.height());
      const QSizeF drawn = image * scale;
      painter.drawImage(QRectF(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), frame->image);
      ReviewPhotoPane::paintBadge(painter, tile, state.status, spinner_.currentValue().toInt());
    } else {
      ReviewPhotoPane::paintWithoutFrame(painter, tile, state, true, spinner_.currentValue().toInt());
    }
    painter.restore();
    spinning = spinning || ReviewPhotoPane::spins(state, frame.has_value(), true);
    painter.setPen(QPen(palette.pillStroke(), 0.7));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the stroke stays inside the tile.
    painter.drawRoundedRect(tile.adjusted(0.35, 0.35, -0.35, -0.35), 10, 10);
    const QRectF badge(tile.right() - 5 - 19, tile.bottom() - 5 - 19, 19, 19);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.keep());
    painter.drawEllipse(badge);
    SymbolRegistry::paint(painter, badge.adjusted(5, 5, -5, -5), QStringLiteral("checkmark"), Qt::white);
    x += kTile.width() + kSpacing;
  }
  if (!moreText().isEmpty()) {
    painter.setFont(DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced));
    painter.setPen(palette.muted());
    painter.drawText(QRectF(x, 0, 42, kTile.height()), Qt::AlignCenter, moreText());
  }
  if (spinning && spinner_.state() != QAbstractAnimation::Running) spinner_.start();
  if (!spinning && spinner_.state() == QAbstractAnimation::Running) spinner_.stop();
}
