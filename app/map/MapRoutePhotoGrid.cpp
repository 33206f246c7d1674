/*
 * Paints and manages a two-column photo grid whose child widgets are built late. A paint draws a
 * faint backdrop for the cells in the dirty area and, if one has no widget yet, queues a timer
 * shot that builds the missing ones there. photos_ and cells_ share their indexes, and cellRect
 * gives the geometry for painting, building, placing and hit testing alike. The selection lives in
 * selected_ and is handed to an overlay when that is built or the selected path changes.
 */
#include "MapRoutePhotoGrid.h"

#include "MapPhotoImage.h"

#include "design/DS.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QTimer>

namespace {

// The time badge and the border, drawn over the thumbnail.
class CellOverlay : public QWidget {
 public:
  CellOverlay(QString time, QWidget* parent) : QWidget(parent), time_(std::move(time)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = DS::Font::system(9.5, QFont::Medium, DS::Font::Design::Monospaced);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QRectF badge(6, height() - 6 - (fm.height() + 6), fm.horizontalAdvance(time_) + 12, fm.height() + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 148));
    p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, time_);
    QColor border = selected_ ? DS::Color::accent.current() : DS::System::label.current();
    const double width = selected_ ? 2 : 0.6;
    if (!selected_) border.setAlphaF(0.08f);
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so an inset of half its width keeps the whole stroke inside
    // the widget. Selected, width 2 gives inset 1 and radius 11, so the outer edge still follows
    // the backdrop's 12 px corner.
    const double inset = width / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12 - inset, 12 - inset);
  }

 private:
  QString time_;
  bool selected_ = false;
};

}  // namespace

MapRoutePhotoGrid::MapRoutePhotoGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.inspector.photos"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

MapRoutePhotoGrid::~MapRoutePhotoGrid() = default;

// Drops the old cells and the selection with them, so setSelectedPath has to be called after this,
// not before. updateGeometry is needed because the height depends on the photo count.
void MapRoutePhotoGrid::setPhotos(std::vector<MapPhotoPoint> photos) {
  for (QWidget* cell : cells_) delete cell;
  photos_ = std::move(photos);
  cells_.assign(photos_.size(), nullptr);
  selected_ = -1;
  updateGeometry();
  update();
}

void MapRoutePhotoGrid::setSelectedPath(const std::optional<QString>& path) {
  int index = -1;
  for (size_t i = 0; path && i < photos_.size(); ++i) {
    if (photos_[i].filePath == *path) {
      index = int(i);
      break;
    }
  }
  if (index == selected_) return;
  for (int i : {selected_, index}) {
    // A cell not built yet is skipped, as makeCells reads selected_ when it builds one. The cast
    // relies on the object name "overlay" being given to nothing but the CellOverlay.
    if (i >= 0 && cells_[size_t(i)]) {
      static_cast<CellOverlay*>(cells_[size_t(i)]->findChild<QWidget*>(QStringLiteral("overlay")))->setSelected(i == index);
    }
  }
  selected_ = index;
  update(cellRect(std::max(index, 0)));
}

int MapRoutePhotoGrid::madeCells() const { return int(std::count_if(cells_.begin(), cells_.end(), [](QWidget* c) { return c; })); }

int MapRoutePhotoGrid::heightForWidth(int) const {
  // Rounds up so an odd last photo gets its own row: 5 photos make 3 rows, 3 * 76 + 2 * 8 = 244
  // px.
  const int rows = int((photos_.size() + 1) / 2);
  return rows == 0 ? 0 : rows * kCellHeight + (rows - 1) * kSpacing;
}

QSize MapRoutePhotoGrid::sizeHint() const { return {300, heightForWidth(300)}; }

QRect MapRoutePhotoGrid::cellRect(int index) const {
  // At width 300 a column is 146 px, which puts index 3 at x 154, y 84.
  const int column = (width() - kSpacing) / 2;
  const int row = index / 2;
  return {index % 2 == 0 ? 0 : column + kSpacing, row * (kCellHeight + kSpacing), std::max(column, 10), kCellHeight};
}

void MapRoutePhotoGrid::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor backdrop = DS::System::label.current();
  backdrop.setAlphaF(0.04f);
  p.setPen(Qt::NoPen);
  p.setBrush(backdrop);
  bool missing = false;
  for (size_t i = 0; i < photos_.size(); ++i) {
    const QRect r = cellRect(int(i));
    if (!r.intersects(event->rect())) continue;
    p.drawRoundedRect(r, 12, 12);
    missing = missing || !cells_[i];
  }
  // Cells are made after the paint, never during it.
  if (missing && !making_) {
    // Folds further paints into the shot already pending. With the grid as its context, the shot
    // is dropped if the grid is destroyed first.
    making_ = true;
    const QRect area = event->rect();
    QTimer::singleShot(0, this, [this, area] {
      making_ = false;
      makeCells(area);
    });
  }
}

void MapRoutePhotoGrid::makeCells(const QRect& area) {
  for (size_t i = 0; i < photos_.size(); ++i) {
    const QRect r = cellRect(int(i));
    if (cells_[i] || !r.intersects(area)) continue;
    auto* cell = new QWidget(this);
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* image = new MapPhotoImage(photos_[i].filePath, 216, MapPhotoImage::ContentMode::fill, cell);
    image->setObjectName(QStringLiteral("image"));
    // Created after the image so that it stacks above it.
    auto* overlay = new CellOverlay(photos_[i].timeLabel(), cell);
    overlay->setObjectName(QStringLiteral("overlay"));
    overlay->setSelected(int(i) == selected_);
    cell->setGeometry(r);
    image->setGeometry(cell->rect());
    overlay->setGeometry(cell->rect());
    cells_[i] = cell;
    // A child added to a visible parent stays hidden until it is shown.
    cell->show();
  }
}

void MapRoutePhotoGrid::placeCells() {
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!cells_[i]) continue;
    cells_[i]->setGeometry(cellRect(int(i)));
    for (QWidget* child : cells_[i]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(cells_[i]->rect());
  }
}

void MapRoutePhotoGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCells();
}

void MapRoutePhotoGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Cells let mouse events through, so the release arrives here; one in the gap between cells
  // matches nothing.
  for (size_t i = 0; i < photos_.size(); ++i) {
    if (cellRect(int(i)).contains(event->position().toPoint())) {
      if (onSelectPhoto) onSelectPhoto(photos_[i]);
      return;
    }
  }
}
