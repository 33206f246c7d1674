/*
 * Shows the store's film stacks as a row of frames on a film band, under a header that names the
 * current segment. A change of stacks runs rebuildFrames(), which reuses fitting tiles and fills
 * an empty row with placeholders; changes of segment, dimension or appearance only refresh the
 * header. A tile's click is passed to the preview callback with its stack. The scroll bars are
 * hidden, so an event filter on the viewport turns the wheel into sideways movement.
 */
#include "LumenFilmContactSheet.h"

#include "FilmSprocketStrip.h"
#include "LumenFilmFrameTile.h"
#include "LumenLabelTint.h"
#include "NativeLumenAtlasStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSLayoutStyle.h"
#include "design/DSShadowCache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr qreal kSprocket = 14;
constexpr qreal kShadowBlur = 14;

}  // namespace

// The film base: a dark rounded band with sprocket holes along both edges and its shadow,
// which reaches outside the layout's cell.
class LumenFilmContactSheet::Strip : public QWidget {
 public:
  explicit Strip(QWidget* parent) : QWidget(parent) {
    const int room = shadowRoom();
    // The shadow falls 6 units down, so the room is 6 smaller above and 6 larger below. This comes
    // before the contents margins, which read the room back.
    DSLayoutStyle::giveRoom(this, QMargins(room, room - 6, room, room + 6));
    // Adds the height of the sprocket rows, so the frames stay clear of the holes.
    setContentsMargins(DSLayoutStyle::room(this) + QMargins(0, static_cast<int>(kSprocket), 0, static_cast<int>(kSprocket)));
  }
  QRectF band() const { return QRectF(rect().marginsRemoved(DSLayoutStyle::room(this))); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Drawn once per size and appearance: the backdrop's motion repaints the strip every frame.
    const bool dark = Appearance::shared().isDark();
    const qreal dpr = devicePixelRatioF();
    // Everything render() depends on must be in this key, or a stale picture stays on screen. The
    // pixel ratio is included because the window may move to another display.
    const QString key = QStringLiteral("%1x%2/%3/%4").arg(width()).arg(height()).arg(dark).arg(dpr);
    if (key != cacheKey_) {
      // The pixmap is sized in device pixels: 800 × 200 at a ratio of 1.5 becomes 1200 × 300.
      // Setting the ratio lets render() work in widget units.
      cache_ = QPixmap(QSize(qRound(width() * dpr), qRound(height() * dpr)));
      cache_.setDevicePixelRatio(dpr);
      cache_.fill(Qt::transparent);
      // This painter closes at the end of the block, before the pixmap is drawn onto the widget.
      QPainter layer(&cache_);
      render(layer, dark);
      cacheKey_ = key;
    }
    QPainter(this).drawPixmap(0, 0, cache_);
  }

 private:
  void render(QPainter& p, bool dark) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = band();
    DSShadowCache::paint(p, shape, 14, kShadowBlur, QPointF(0, 6), QColor::fromRgbF(0, 0, 0, dark ? 0.45f : 0.14f));
    QPainterPath path;
    path.addRoundedRect(shape, 14, 14);
    p.fillPath(path, QColor::fromRgbF(0.085f, 0.085f, 0.095f));
    // Inset by half the 0.8 pen, so the outline's outer edge meets the band's edge; the radius
    // shrinks by the same 0.4.
    QPainterPath inside;
    inside.addRoundedRect(shape.adjusted(0.4, 0.4, -0.4, -0.4), 13.6, 13.6);
    p.strokePath(inside, QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 0.8));
    FilmSprocketStrip::paint(p, QRectF(shape.left(), shape.top(), shape.width(), kSprocket));
    FilmSprocketStrip::paint(p, QRectF(shape.left(), shape.bottom() - kSprocket, shape.width(), kSprocket));
  }

  QPixmap cache_;
  QString cacheKey_;
};

// A frame with nothing on it yet: its code on a faint plate.
class LumenFilmContactSheet::EmptyFrame : public QWidget {
 public:
  EmptyFrame(QString code, QWidget* parent) : QWidget(parent), code_(std::move(code)) { setFixedSize(152, 104); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(plate, QColor::fromRgbF(1, 1, 1, 0.06f));
    p.setFont(DS::Font::system(10, QFont::Normal, DS::Font::Design::Monospaced));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.3f));
    p.drawText(rect(), Qt::AlignCenter, code_);
  }

 private:
  QString code_;
};

LumenFilmContactSheet::LumenFilmContactSheet(NativeLumenAtlasStore& store, std::function<void(const GalleryStack&)> onPreview,
                                             QWidget* parent)
    : QWidget(parent), store_(store), onPreview_(std::move(onPreview)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);  // the film base's shadow room above it makes the gap

  auto* header = new QHBoxLayout;
  header->setSpacing(7);
  // In line with the film base, which keeps room around it for its shadow.
  header->setContentsMargins(shadowRoom(), 0, shadowRoom(), 0);
  kicker_ = new QLabel(QStringLiteral("35MM CONTACT SHEET"), this);
  kicker_->setFont(DS::Font::tracked(DS::Font::system(10, QFont::Bold, DS::Font::Design::Monospaced), 1.6));
  dot_ = new QLabel(QStringLiteral("·"), this);
  title_ = new QLabel(this);
  title_->setFont(DS::Font::system(12, QFont::DemiBold));
  note_ = new QLabel(QStringLiteral("ISO 400 · KODAK / LEICA ARCHIVE · 点击底片快速放大"), this);
  note_->setFont(DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced));
  header->addWidget(kicker_);
  header->addWidget(dot_);
  header->addWidget(title_);
  header->addStretch(1);
  header->addWidget(note_);
  column->addLayout(header);

  auto* strip = new Strip(this);
  auto* stripLayout = new QVBoxLayout(strip);
  stripLayout->setSpacing(0);
  scroll_ = new QScrollArea(strip);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row fills the viewport but does not shrink below its minimum size, and that excess is what
  // can be scrolled.
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  // Wheel events reach the viewport rather than the scroll area itself, so the filter sits there.
  scroll_->viewport()->installEventFilter(this);
  // Created without a parent; setWidget() below takes ownership.
  row_ = new QWidget;
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(14, 10, 14, 10);
  rowLayout_->setSpacing(12);
  rowLayout_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  scroll_->setWidget(row_);
  row_->setAutoFillBackground(false);  // setWidget turns it on; the film base shows through
  // The final 20 is the row layout's margins of 10 above and below.
  const int rowHeight = static_cast<int>(LumenFilmFrameTile::kPictureHeight + 5 + 12 + 8) + 20;
  scroll_->setFixedHeight(rowHeight);
  stripLayout->addWidget(scroll_);
  column->addWidget(strip);

  connect(&store_, &NativeLumenAtlasStore::filmStacksChanged, this, &LumenFilmContactSheet::rebuildFrames);
  connect(&store_, &NativeLumenAtlasStore::selectedSegmentIdChanged, this, &LumenFilmContactSheet::refreshHeader);
  connect(&store_, &NativeLumenAtlasStore::segmentsChanged, this, &LumenFilmContactSheet::refreshHeader);
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, &LumenFilmContactSheet::refreshHeader);
  connect(&Appearance::shared(), &Appearance::changed, this, &LumenFilmContactSheet::refreshHeader);
  // The signals report only later changes, so the store's present state is read once here, after
  // the labels and the row exist.
  refreshHeader();
  rebuildFrames();
}

// Rounded up so that a fraction of a pixel does not cut the shadow. The header's side margins use
// the same figure to line up with the band.
int LumenFilmContactSheet::shadowRoom() { return static_cast<int>(std::ceil(DSShadowCache::extent(kShadowBlur))); }

QString LumenFilmContactSheet::titleText() const { return title_->text(); }

std::vector<LumenFilmFrameTile*> LumenFilmContactSheet::tiles() const {
  std::vector<LumenFilmFrameTile*> result;
  for (QWidget* frame : frames_) {
    // Placeholders fail the cast, which leaves only the frames that hold stacks.
    if (auto* tile = qobject_cast<LumenFilmFrameTile*>(frame)) result.push_back(tile);
  }
  return result;
}

int LumenFilmContactSheet::emptyFrameCount() const {
  // Six when the store has no film stacks, otherwise zero.
  return static_cast<int>(frames_.size() - tiles().size());
}

void LumenFilmContactSheet::refreshHeader() {
  const bool dark = Appearance::shared().isDark();
  const auto segment = store_.filmSegment();
  // Without a segment the title falls back to a general one.
  title_->setText(segment ? QStringLiteral("「") + segment->label + QStringLiteral("」实拍底片印样") : QStringLiteral("精选胶片底片"));
  LumenLabelTint::apply(kicker_, DS::Color::accent.resolve(dark));
  LumenLabelTint::apply(dot_, DS::System::secondaryLabel.resolve(dark));
  LumenLabelTint::apply(title_, DS::System::label.resolve(dark));
  LumenLabelTint::apply(note_, DS::System::tertiaryLabel.resolve(dark));
}

void LumenFilmContactSheet::rebuildFrames() {
  refreshHeader();
  // Frames of stacks that stay keep their loaded pictures.
  std::map<QString, LumenFilmFrameTile*> kept;
  // All frames leave the layout first, so that kept and new ones can be added again in the order
  // of the stacks.
  for (QWidget* frame : frames_) {
    rowLayout_->removeWidget(frame);
    if (auto* tile = qobject_cast<LumenFilmFrameTile*>(frame)) {
      kept.emplace(tile->stack().stackId, tile);
    } else {
      frame->deleteLater();
    }
  }
  frames_.clear();
  const std::vector<GalleryStack>& stacks = store_.filmStacks();
  for (size_t i = 0; i < stacks.size(); ++i) {
    const GalleryStack& stack = stacks[i];
    // Codes count from one: the first stack is 01A, the twelfth 12A.
    const QString code = QString::asprintf("%02dA", static_cast<int>(i + 1));
    LumenFilmFrameTile* tile = nullptr;
    // The same id is not enough. The code is fixed to the position, so a stack that moves from
    // second to third needs a new tile, and a tile's click handler holds a copy of its stack,
    // which would be out of date if the stack had changed.
    if (auto it = kept.find(stack.stackId); it != kept.end() && it->second->frameCode() == code && it->second->stack() == stack) {
      tile = it->second;
      // Taken out of the map, because whatever remains there is deleted after the loop.
      kept.erase(it);
    } else {
      // The stack is captured by value, since the store's list may be replaced before the click.
      // An empty callback is checked for because calling it would throw.
      tile = new LumenFilmFrameTile(stack, code, store_.baseUrl(), [this, stack] {
        if (onPreview_) onPreview_(stack);
      }, row_);
    }
    rowLayout_->addWidget(tile);
    frames_.push_back(tile);
  }
  // Deletion waits for the event loop, so a rebuild started from inside a tile's own handler does
  // not destroy that tile under it.
  for (auto& [id, gone] : kept) gone->deleteLater();
  if (stacks.empty()) {
    for (int i = 1; i <= 6; ++i) {
      auto* empty = new EmptyFrame(QString::asprintf("%02dA", i), row_);
      rowLayout_->addWidget(empty);
      frames_.push_back(empty);
    }
  }
  // A widget created under a parent that is already visible starts hidden.
  for (QWidget* frame : frames_) frame->show();
}

bool LumenFilmContactSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    // A film strip scrolls sideways; the page scrolls when the strip has nowhere to go.
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const QPoint delta = wheel->angleDelta();
    // The stronger axis wins, and a tie goes to the vertical one, so a plain mouse wheel moves the
    // strip too.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // Returning false leaves the event to its normal handling. The maximum is 0 when all frames
    // fit.
    if (bar->maximum() == 0 || step == 0) return false;
    // A delta of -120 raises the value by 120 and moves on to later frames. At either end the bar
    // clamps the value and the event is still consumed, so the page does not take over there.
    bar->setValue(bar->value() - step);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
