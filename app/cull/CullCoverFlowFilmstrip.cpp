#include "CullCoverFlowFilmstrip.h"

#include "CullImageSlot.h"
#include "CullPainting.h"
#include "CullPhotoImage.h"
#include "CullPhotoMenu.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int sign(qreal v) { return (v > 0) - (v < 0); }

// How far beyond the visible width cells are still drawn: turned cells overhang.
constexpr qreal kOverscan = 120;
// Thumbnails kept for cells that scrolled away, before the farthest are dropped.
constexpr int kSlotLimit = 240;

}  // namespace

CullCoverFlowFilmstrip::Geometry CullCoverFlowFilmstrip::geometry(int delta) {
  const int n = std::abs(delta);
  const int s = sign(delta);
  Geometry g;
  if (n == 0) {
    return Geometry{0, 1.22, 0, -6.5, 1, 11, 6, 0.28};
  }
  if (n == 1) {
    g.rotation = -22.0 * s;
    g.scale = 1.04;
    g.offsetY = -1.5;
    g.opacity = 0.92;
  } else if (n == 2) {
    g.rotation = -30.0 * s;
    g.scale = 0.96;
    g.offsetY = 1.5;
    g.opacity = 0.82;
  } else {
    g.rotation = -std::min(22.0 + 8.0 * (n - 1), 44.0) * s;
    g.scale = std::max(0.94 - 0.025 * (n - 2), 0.86);
    g.offsetY = 1.5;
    g.opacity = std::max(0.78 - 0.04 * (n - 2), 0.62);
  }
  g.offsetX = n <= 4 ? -3.8 * delta : -15.2 * s;
  return g;
}

CullCoverFlowFilmstrip::Geometry CullCoverFlowFilmstrip::geometryAt(qreal delta) {
  const qreal lower = std::floor(delta);
  const qreal t = delta - lower;
  const Geometry a = geometry(static_cast<int>(lower));
  if (t < 1e-6) return a;
  const Geometry b = geometry(static_cast<int>(lower) + 1);
  auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
  return Geometry{mix(a.rotation, b.rotation),   mix(a.scale, b.scale),
                  mix(a.offsetX, b.offsetX),     mix(a.offsetY, b.offsetY),
                  mix(a.opacity, b.opacity),     mix(a.shadowRadius, b.shadowRadius),
                  mix(a.shadowY, b.shadowY),     mix(a.shadowOpacity, b.shadowOpacity)};
}

int CullCoverFlowFilmstrip::zIndex(int delta, bool selected) {
  if (delta == 0) return 200;
  return std::max(140 - 10 * std::abs(delta), 1) + (selected ? 15 : 0);
}

QTransform CullCoverFlowFilmstrip::perspectiveTurn(qreal degrees, qreal side) {
  // The eye stands side / 0.52 in front of the cell: a point x across turns back by
  // x·sin θ and is seen divided by (1 − x·sin θ / distance).
  const qreal distance = side / 0.52;
  const qreal radians = degrees * std::numbers::pi / 180.0;
  return QTransform(std::cos(radians), 0, -std::sin(radians) / distance, 0, 1, 0, 0, 0, 1);
}

CullCoverFlowFilmstrip::CullCoverFlowFilmstrip(NativeCullStore& store, QWidget* parent)
    : QWidget(parent), store_(&store) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setFixedHeight(static_cast<int>(kHeight));
  DSAccessibleItems::install();
  focus_ = std::make_unique<DSSpringValue>(DSAnimation::spring(0.3, 0.78), [this] { update(); });
  scroll_ = std::make_unique<DSSpringValue>(DSAnimation::spring(0.42, 0.86), [this] { update(); });
  connect(&store, &NativeCullStore::currentChanged, this, &CullCoverFlowFilmstrip::reloadPhotos);
  connect(&store, &NativeCullStore::currentPhotoPathChanged, this, &CullCoverFlowFilmstrip::currentPathChanged);
  connect(&store, &NativeCullStore::selectedGroupIDChanged, this, [this] { update(); });
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
  reloadPhotos();
}

CullCoverFlowFilmstrip::~CullCoverFlowFilmstrip() { ++prewarmGeneration_; }

std::optional<QString> CullCoverFlowFilmstrip::currentPath() const {
  if (!store_) return std::nullopt;
  if (const CullPhoto* photo = store_->currentPhoto()) return photo->path;
  return store_->currentPhotoPath();
}

int CullCoverFlowFilmstrip::activeIndex() const {
  const std::optional<QString> path = currentPath();
  if (!path) return 0;
  return indexOf_.value(*path, 0);
}

void CullCoverFlowFilmstrip::reloadPhotos() {
  const qsizetype before = photoCount();
  photos_ = store_ ? store_->allPhotos() : std::vector<CullPhoto>();
  indexOf_.clear();
  for (int i = 0; i < static_cast<int>(photos_.size()); ++i) {
    if (!indexOf_.contains(photos_[i].path)) indexOf_.insert(photos_[i].path, i);
  }
  if (hoveredIndex_ && *hoveredIndex_ >= photoCount()) hoveredIndex_.reset();
  const std::optional<QString> session =
      store_ && store_->current() ? std::optional<QString>(store_->current()->id) : std::nullopt;
  if (session != sessionId_) {
    sessionId_ = session;
    slots_.clear();
    focus_->setTarget(focusIndex(), false);
    if (currentPath()) centreOn(activeIndex(), false);
    if (isVisible()) restartPrewarm();
  } else if (before != photoCount() && currentPath()) {
    // A Trash move changed the count: bring the current photo back to the centre.
    QPointer<CullCoverFlowFilmstrip> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->centreOn(self->activeIndex(), true);
    });
  }
  focus_->setTarget(focusIndex());
  update();
}

void CullCoverFlowFilmstrip::currentPathChanged() {
  focus_->setTarget(focusIndex());
  if (store_ && store_->currentPhotoPath()) centreOn(activeIndex(), true);
  update();
}

qreal CullCoverFlowFilmstrip::baseCentreX(int index) const { return kPaddingH + index * (kCell + kSpacing) + kCell / 2; }

qreal CullCoverFlowFilmstrip::maxScroll() const {
  const qreal content = 2 * kPaddingH + photoCount() * (kCell + kSpacing) - (photoCount() > 0 ? kSpacing : 0);
  return std::max<qreal>(content - width(), 0);
}

qreal CullCoverFlowFilmstrip::scrollOffset() const { return std::clamp(scroll_->value(), 0.0, maxScroll()); }

void CullCoverFlowFilmstrip::centreOn(int index, bool animated) {
  scroll_->setTarget(std::clamp(baseCentreX(index) - width() / 2.0, 0.0, maxScroll()), animated);
}

void CullCoverFlowFilmstrip::setHovered(std::optional<int> index) {
  if (index == hoveredIndex_) return;
  hoveredIndex_ = index;
  focus_->setTarget(focusIndex());
  setToolTip({});
  update();
}

QTransform CullCoverFlowFilmstrip::cellTransform(int index) const {
  const qreal delta = index - focus_->value();
  const Geometry g = geometryAt(delta);
  QTransform t = perspectiveTurn(g.rotation, kCell);
  t *= QTransform::fromScale(g.scale, g.scale);
  t *= QTransform::fromTranslate(baseCentreX(index) - scrollOffset() + g.offsetX, height() / 2.0 + g.offsetY);
  return t;
}

QRectF CullCoverFlowFilmstrip::cellBounds(int index) const {
  return cellTransform(index).mapRect(QRectF(-kCell / 2, -kCell / 2, kCell, kCell));
}

std::optional<int> CullCoverFlowFilmstrip::cellAt(const QPointF& point) const {
  const int focus = static_cast<int>(std::lround(focus_->value()));
  const std::optional<QString> current = currentPath();
  std::optional<int> best;
  int bestZ = -1;
  const qreal scroll = scrollOffset();
  const int first = std::max(0, static_cast<int>((point.x() + scroll - kPaddingH - kOverscan) / (kCell + kSpacing)));
  const int last = std::min<int>(static_cast<int>(photoCount()) - 1,
                                 static_cast<int>((point.x() + scroll - kPaddingH + kOverscan) / (kCell + kSpacing)));
  for (int i = first; i <= last; ++i) {
    bool invertible = false;
    const QTransform inverse = cellTransform(i).inverted(&invertible);
    if (!invertible) continue;
    if (!QRectF(-kCell / 2, -kCell / 2, kCell, kCell).contains(inverse.map(point))) continue;
    const int z = zIndex(i - focus, current && photos_[i].path == *current);
    if (z > bestZ) {
      bestZ = z;
      best = i;
    }
  }
  return best;
}

CullImageSlot& CullCoverFlowFilmstrip::slot(const QString& path) {
  auto it = slots_.find(path);
  if (it == slots_.end()) {
    if (slots_.size() >= kSlotLimit) {
      // Drop the thumbnails of the cells farthest from the view; the loader keeps them.
      const qreal centre = scrollOffset() + width() / 2.0;
      QString farthest;
      qreal distance = -1;
      for (auto s = slots_.cbegin(); s != slots_.cend(); ++s) {
        const qreal d = std::abs(baseCentreX(indexOf_.value(s.key(), 0)) - centre);
        if (d > distance) {
          distance = d;
          farthest = s.key();
        }
      }
      slots_.remove(farthest);
    }
    auto made = std::make_shared<CullImageSlot>([this] { update(); });
    made->setUrl(store_ ? store_->thumbnailURL(path, kThumbSize) : QUrl());
    it = slots_.insert(path, made);
  }
  return **it;
}

void CullCoverFlowFilmstrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool dark = Appearance::shared().isDark();
  QLinearGradient backdrop(0, 0, 0, height());
  backdrop.setColorAt(0, DS::Color::canvas.resolve(dark));
  backdrop.setColorAt(0.5, DS::Color::subtleFill.withOpacity(0.65).resolve(dark));
  backdrop.setColorAt(1, DS::Color::canvas.resolve(dark));
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  p.fillRect(rect(), backdrop);
  p.fillRect(QRectF(0, 0, width(), 0.5), DS::Color::hairline.resolve(dark));
  if (photos_.empty()) return;

  const auto [first, last] = drawnRange();
  const std::optional<QString> current = currentPath();
  const int focus = static_cast<int>(std::lround(focus_->value()));
  std::vector<std::pair<int, int>> order;  // z, index
  for (int i = first; i <= last; ++i) order.emplace_back(zIndex(i - focus, current && photos_[i].path == *current), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const QColor accent = DS::Color::accent.resolve(dark);
  const QColor orange = DS::System::orange.resolve(dark);
  const QRectF cell(-kCell / 2, -kCell / 2, kCell, kCell);
  bool loadingShown = false;
  for (const auto& [z, i] : order) {
    const CullPhoto& photo = photos_[i];
    const bool selected = current && photo.path == *current;
    const bool isFocus = i == focus;
    const Geometry g = geometryAt(i - focus_->value());
    const QTransform t = cellTransform(i);

    p.save();
    p.setOpacity(selected ? 1.0 : g.opacity);
    // The shadow follows the cell's outline on screen, without a turn of its own.
    const QRectF bounds = t.mapRect(cell);
    const QColor shadow = selected ? QColor::fromRgbF(accent.redF(), accent.greenF(), accent.blueF(), 0.32)
                                   : QColor::fromRgbF(0, 0, 0, g.shadowOpacity);
    DSShadowCache::paint(p, bounds, 10 * g.scale, g.shadowRadius, QPointF(0, g.shadowY), shadow);
    p.setTransform(t, false);
    QPainterPath shape;
    shape.addRoundedRect(cell, 10, 10);
    p.setClipPath(shape);
    const CullImageSlot& thumb = slot(photo.path);
    // The photo image's states: placeholder, then the thumbnail, the spinner or the warning.
    const bool failed = thumb.image().isNull() && thumb.failed();
    loadingShown = loadingShown || (thumb.image().isNull() && !failed);
    CullPhotoImage::paint(p, cell, thumb.image(), failed, CullPhotoImage::ContentMode::fill, 1, spinTick_.lead());
    QLinearGradient sheen(0, cell.top(), 0, cell.bottom());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, isFocus ? 0.16 : 0.06));
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, QColor::fromRgbF(0, 0, 0, isFocus ? 0.12 : 0.3));
    p.fillRect(cell, sheen);
    if (photo.isBestCandidate.value_or(false)) {
      // A small crown in the top-right corner.
      const QPointF o(cell.right() - 5 - 9, cell.top() + 5);
      QPainterPath crown;
      crown.moveTo(o + QPointF(0, 7));
      crown.lineTo(o + QPointF(0.6, 1.5));
      crown.lineTo(o + QPointF(2.8, 4));
      crown.lineTo(o + QPointF(4.5, 0));
      crown.lineTo(o + QPointF(6.2, 4));
      crown.lineTo(o + QPointF(8.4, 1.5));
      crown.lineTo(o + QPointF(9, 7));
      crown.closeSubpath();
      p.fillPath(crown.translated(0, 0.6), QColor::fromRgbF(0, 0, 0, 0.45));
      p.fillPath(crown, orange);
    }
    const bool flagged = photo.flag != QLatin1String("none");
    if (flagged || photo.rating >= 1) {
      qreal x = cell.left() + 5;
      const qreal cy = cell.bottom() - 5 - 6;
      if (flagged) {
        p.setPen(Qt::NoPen);
        p.setBrush(photo.flag == QLatin1String("reject") ? DS::Color::danger.resolve(dark)
                                                         : DS::Color::success.resolve(dark));
        p.drawEllipse(QRectF(x, cy - 3.25, 6.5, 6.5));
        x += 6.5 + 3;
      }
      if (photo.rating >= 1) {
        cullpaint::Chip c;
        c.text = QStringLiteral("★") + QString::number(photo.rating);
        c.font = DS::Font::system(7.5, QFont::Bold, DS::Font::Design::Rounded);
        c.ink = Qt::white;
        c.fill = QColor::fromRgbF(orange.redF(), orange.greenF(), orange.blueF(), 0.86);
        c.height = 11;
        c.padding = 4;
        cullpaint::chip(p, x, cy, c);
      }
    }
    p.setClipping(false);
    if (selected) {
      cullpaint::rounded(p, cell, 10, QColor(), accent, 2.2);
    } else if (isFocus) {
      cullpaint::rounded(p, cell, 10, QColor(), QColor::fromRgbF(1, 1, 1, 0.65), 1.2);
    } else {
      cullpaint::rounded(p, cell, 10, QColor(), QColor::fromRgbF(1, 1, 1, 0.14), 0.7);
    }
    p.restore();
  }
  spinTick_.keep(loadingShown);
}

std::vector<DSAccessibleItem> CullCoverFlowFilmstrip::accessibleItems() const {
  std::vector<DSAccessibleItem> items;
  if (photos_.empty()) return items;
  const auto [first, last] = drawnRange();
  QPointer<NativeCullStore> store = store_;
  for (int i = first; i <= last; ++i) {
    const CullPhoto& photo = photos_[size_t(i)];
    DSAccessibleItem cell;
    cell.key = photo.path;
    cell.name = photo.fileName;
    cell.rect = cellBounds(i).toAlignedRect();
    cell.press = [store, photo] {
      if (store) store->focusPhotoInSession(photo);
    };
    items.push_back(cell);
  }
  return items;
}

std::pair<int, int> CullCoverFlowFilmstrip::drawnRange() const {
  const qreal scroll = scrollOffset();
  const int first = std::max(0, static_cast<int>((scroll - kPaddingH - kOverscan) / (kCell + kSpacing)));
  const int last = std::min<int>(static_cast<int>(photoCount()) - 1,
                                 static_cast<int>((scroll + width() - kPaddingH + kOverscan) / (kCell + kSpacing)));
  return {first, last};
}

void CullCoverFlowFilmstrip::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<int> index = cellAt(event->position());
  // Entering a cell takes the hover; the space between cells leaves it where it was, as a
  // pointer moving straight onto a neighbour never leaves both.
  if (index) setHovered(index);
  setCursor(index ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CullCoverFlowFilmstrip::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void CullCoverFlowFilmstrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !store_) return;
  if (const std::optional<int> index = cellAt(event->position())) {
    const CullPhoto photo = photos_[*index];
    store_->focusPhotoInSession(photo);
  }
}

void CullCoverFlowFilmstrip::contextMenuEvent(QContextMenuEvent* event) {
  if (!store_) return;
  if (const std::optional<int> index = cellAt(event->pos())) {
    CullPhotoMenu::exec(*store_, photos_[*index], this, event->globalPos());
  }
}

void CullCoverFlowFilmstrip::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  scroll_->setTarget(std::clamp(scrollOffset() - step, 0.0, maxScroll()), false);
  event->accept();
}

bool CullCoverFlowFilmstrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const std::optional<int> index = cellAt(help->pos())) {
      QToolTip::showText(help->globalPos(), photos_[*index].fileName, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

void CullCoverFlowFilmstrip::showEvent(QShowEvent*) {
  QPointer<CullCoverFlowFilmstrip> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->currentPath()) self->centreOn(self->activeIndex(), false);
  });
  restartPrewarm();
}

void CullCoverFlowFilmstrip::hideEvent(QHideEvent*) { ++prewarmGeneration_; }

void CullCoverFlowFilmstrip::resizeEvent(QResizeEvent*) {
  if (currentPath()) centreOn(activeIndex(), false);
}

void CullCoverFlowFilmstrip::restartPrewarm() {
  ++prewarmGeneration_;
  prewarmPeak_ = 0;
  prewarmStarted_ = 0;
  if (sessionId_) prewarmThumbnails();
}

QCoro::Task<> CullCoverFlowFilmstrip::prewarmThumbnails() {
  QPointer<CullCoverFlowFilmstrip> self(this);
  const quint64 generation = prewarmGeneration_;
  QList<QUrl> urls;
  for (const CullPhoto& photo : photos_) {
    if (urls.size() >= kPrewarmCount) break;
    const QUrl url = store_ ? store_->thumbnailURL(photo.path, kThumbSize) : QUrl();
    if (!url.isEmpty()) urls.append(url);
  }
  if (urls.isEmpty()) co_return;
  // kPrewarmWidth lanes take the next address in list order until none is left.
  auto next = std::make_shared<int>(0);
  auto running = std::make_shared<int>(0);
  auto lane = [](QPointer<CullCoverFlowFilmstrip> self, quint64 generation, QList<QUrl> urls, std::shared_ptr<int> next,
                 std::shared_ptr<int> running) -> QCoro::Task<> {
    while (self && self->prewarmGeneration_ == generation && *next < urls.size()) {
      const QUrl url = urls[(*next)++];
      ++*running;
      self->prewarmPeak_ = std::max(self->prewarmPeak_, *running);
      ++self->prewarmStarted_;
      co_await ThumbnailLoader::shared().image(url);
      --*running;
    }
  };
  std::vector<QCoro::Task<>> lanes;
  for (int i = 0; i < std::min<int>(kPrewarmWidth, urls.size()); ++i) lanes.push_back(lane(self, generation, urls, next, running));
  for (auto& task : lanes) co_await task;
}
