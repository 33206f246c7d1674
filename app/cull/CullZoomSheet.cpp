/*
 * Shows the store's current photo in a modal dialog and loads it through a coroutine that tries
 * the local file, then the service's original, then its preview. Store signals lead to
 * photoMaybeChanged(), which starts load() when the path differs; showState() then hands the
 * result to the canvas, and paintEvent() draws the header, footer and waiting or failure text from
 * the same members. Each load takes a new generation number, and after every co_await it must find
 * that number still current before it touches the sheet. latest_ mirrors the number for decodes
 * waiting on worker threads, so the two have to change together.
 */
#include "CullZoomSheet.h"

#include "CullOriginalReader.h"
#include "CullPainting.h"
#include "CullPhotoMenu.h"
#include "CullPixelCanvas.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"
#include "CullViewSlots.h"

#include "core/ServiceHttp.h"
#include "core/WorkerPool.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace {

// canvasArea() subtracts both heights and paintEvent() draws the bars with them, so the canvas
// child and the painted frame stay in line.
constexpr qreal kHeaderH = 52;
constexpr qreal kFooterH = 30;
// Originals of 100 MP and more decode here; Qt's default limit would turn them into previews.
constexpr int kAllocationLimitMiB = 2048;

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

// Gives a null image when the bytes can't be decoded, which load() takes as the cue to fall back.
// The auto transform turns the pixels upright, so their size agrees with what pixelSize() reports.
QImage decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

// Awaited only as a named future: GCC 12 destroys a lambda written inside a co_await expression
// twice, which released the captured bytes early and corrupted the heap.
QFuture<QImage> decodeOffThread(const QByteArray& bytes) {
  // The byte array is captured by value: its shared data stays alive on the worker even if the
  // awaiting load ends first.
  return QtConcurrent::run([bytes] { return decode(bytes); });
}

// Whole originals decode one at a time (each holds ~100 MB at 24 MP); one queued for a photo
// the sheet has left since is skipped.
QThreadPool& wholeOriginalPool() {
  // Made once on first use and then shared by all sheets, so two sheets can't decode whole
  // originals side by side.
  static QThreadPool& pool = WorkerPool::make(1);
  return pool;
}

}  // namespace

// Setting auto transform alone doesn't change what size() returns, so quarter turns are swapped by
// hand: a header of 6000 x 4000 with a 90 degree turn gives 4000 x 6000. A 180 degree turn lacks
// the tested bit and keeps its size.
std::optional<QSize> CullZoomSheet::pixelSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
  // The header gives the stored size; a turned photo shows turned.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  return size;
}

// Builds the child widgets first and starts the first load last, because load() runs straight into
// showState(), which uses the canvas and the reveal button.
CullZoomSheet::CullZoomSheet(NativeCullStore& store, QWidget* parent) : QDialog(parent), store_(&store) {
  setWindowTitle(QStringLiteral("原图检查"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(1040, 740);
  resize(1040, 740);
  // The limit applies to the whole process, so it is only raised here, never lowered below what
  // other code has set.
  if (QImageReader::allocationLimit() < kAllocationLimitMiB) QImageReader::setAllocationLimit(kAllocationLimitMiB);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);

  canvas_ = new CullPixelCanvas(this);
  canvas_->hide();
  revealButton_ = new QPushButton(QStringLiteral("在文件管理器显示"), this);
  closeButton_ = new QPushButton(QStringLiteral("关闭"), this);
  // Without focus or auto-default, neither button takes the keyboard or answers Return, which a
  // QDialog would otherwise pass to a default button.
  for (QPushButton* button : {revealButton_, closeButton_}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
  }
  revealButton_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("folder"), 10, Qt::white, 2)));
  revealButton_->setIconSize(QSize(10, 10));
  revealButton_->setFont(DS::Font::system(10));
  revealButton_->setStyleSheet(
      QStringLiteral("QPushButton{background:rgba(255,255,255,0.12);color:white;border-radius:5px;padding:3px 12px;}"));
  closeButton_->setStyleSheet(QStringLiteral("QPushButton{background:#F08A3E;color:white;border-radius:5px;padding:3px 12px;}"));
  // reject() ends in done(), so the button and Esc share one closing path.
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(revealButton_, &QPushButton::clicked, this, [this] {
    if (store_) store_->revealCurrentPhoto();
  });
  // The current photo is derived from all three values, and one selection may change several of
  // them. photoMaybeChanged() compares paths, so the extra signals cost a repaint and not another
  // load.
  for (auto signal : {&NativeCullStore::currentChanged, &NativeCullStore::selectedGroupIDChanged,
                      &NativeCullStore::currentPhotoPathChanged}) {
    connect(&store, signal, this, &CullZoomSheet::photoMaybeChanged);
  }
  photoMaybeChanged();
}

// A decode still queued sees the new number and skips its work. It reads the shared atomic, which
// outlives the sheet through its own shared_ptr.
CullZoomSheet::~CullZoomSheet() { latest_->store(++generation_); }

// The null test on self has to come first, since the sheet may have been destroyed during a wait
// and the other two tests read its members.
bool CullZoomSheet::replaced(const QPointer<CullZoomSheet>& self, quint64 generation) {
  return !self || self->generation_ != generation || !self->store_;
}

// The connection uses parent as its context, so it ends when parent is destroyed and the captured
// pointer is not used after that.
void CullZoomSheet::presentOnRequest(NativeCullStore& store, QWidget* parent) {
  QObject::connect(&store, &NativeCullStore::showZoomChanged, parent, [&store, parent] {
    if (!store.showZoom()) return;
    // One sheet per parent: a request that arrives while a direct child sheet still exists is
    // ignored.
    if (parent->findChild<CullZoomSheet*>(QString(), Qt::FindDirectChildrenOnly)) return;
    auto* sheet = new CullZoomSheet(store, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
}

// started_ covers the first call: with no photo, path and loadedPath_ are both empty and compare
// equal, and without the flag the "no photo" state would never be set.
void CullZoomSheet::photoMaybeChanged() {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  const std::optional<QString> path = photo ? std::optional<QString>(photo->path) : std::nullopt;
  if (started_ && path == loadedPath_) {
    update();
    return;
  }
  started_ = true;
  load();
}

// Runs synchronously up to its first co_await, so the old image is gone and the loading state is
// set before the caller continues. Every later exit either finds the load stale and writes
// nothing, or leaves loading_ false through showState() or loadFromDisk().
QCoro::Task<> CullZoomSheet::load() {
  QPointer<CullZoomSheet> self(this);
  const quint64 generation = ++generation_;
  latest_->store(generation);
  auto stale = [self, generation] { return replaced(self, generation); };

  const CullPhoto* current = store_ ? store_->currentPhoto() : nullptr;
  if (!current) {
    loadedPath_.reset();
    image_ = QImage();
    usedPreview_ = false;
    failure_ = kNoPhoto;
    loading_ = false;
    showState();
    co_return;
  }
  // A copy, because the pointer leads into the store's session, which may be replaced while this
  // coroutine waits.
  const CullPhoto photo = *current;
  loadedPath_ = photo.path;
  loading_ = true;
  failure_.reset();
  image_ = QImage();
  usedPreview_ = false;
  pixelSize_ = QSize();
  showState();

  if (const std::optional<QString> file = CullOriginalReader::localFile(*store_->current(), photo)) {
    QCoro::Task<DiskOutcome> reading = loadFromDisk(*file, photo.path, generation);
    const DiskOutcome outcome = co_await reading;
    // Both shown and stale end here: the first has already updated the sheet, the second must not.
    // The stale test is repeated for a failed read, as a newer load may have begun before this
    // line resumes.
    if (outcome != DiskOutcome::failed || stale()) co_return;
    // The file could not be read after all: the service may still deliver it.
    image_ = QImage();
    pixelSize_ = QSize();
    loading_ = true;
    showState();
  }

  const QUrl original = store_->fullPhotoURL(photo.path);
  if (!original.isEmpty()) {
    const HttpReply reply = co_await ServiceHttp::get(original, kTimeout, ServiceHttp::CachePolicy::UseLocalCache);
    if (stale()) co_return;
    if (reply.status >= 200 && reply.status <= 299) {
      const QByteArray body = reply.body;
      QFuture<QImage> decoding = decodeOffThread(body);
      QImage image = co_await decoding;
      if (stale()) co_return;
      if (!image.isNull()) {
        image_ = image;
        // The header's size is preferred, with the decoded image's size as fallback when the
        // header gives none.
        pixelSize_ = pixelSize(body).value_or(image.size());
        loading_ = false;
        showState();
        co_return;
      }
    }
  }
  // Reached when there is no original address, the status is outside 200 to 299, or the body
  // doesn't decode.
  const QUrl preview = store_->thumbnailURL(photo.path, kPreviewSize);
  if (preview.isEmpty()) {
    failure_ = kBothFailed;
    loading_ = false;
    showState();
    co_return;
  }
  const HttpReply reply = co_await ServiceHttp::get(preview, kTimeout, ServiceHttp::CachePolicy::UseLocalCache);
  if (stale()) co_return;
  // Whatever the status, a body that is an image is shown.
  const QByteArray body = reply.body;
  QImage image;
  if (reply.isHttp()) {
    QFuture<QImage> decoding = decodeOffThread(body);
    image = co_await decoding;
    if (stale()) co_return;
  }
  if (image.isNull()) {
    failure_ = kBothFailed;
  } else {
    image_ = image;
    // If the preview's header has no readable size, the photo's recorded dimensions are used.
    pixelSize_ = pixelSize(body).value_or(QSize(static_cast<int>(photo.width), static_cast<int>(photo.height)));
    usedPreview_ = true;
  }
  loading_ = false;
  showState();
}

// The strings are taken by value because a coroutine's reference parameters could dangle once it
// is suspended. It may put a sharp centre on screen and still return failed later, which is why
// load() resets the state before asking the service.
QCoro::Task<CullZoomSheet::DiskOutcome> CullZoomSheet::loadFromDisk(QString file, QString path, quint64 generation) {
  QPointer<CullZoomSheet> self(this);
  auto stale = [self, generation] { return replaced(self, generation); };
  QFuture<std::optional<QSize>> header = QtConcurrent::run([file] { return CullOriginalReader::jpegSize(file); });
  const std::optional<QSize> size = co_await header;
  if (stale()) co_return DiskOutcome::stale;
  if (!size) co_return DiskOutcome::failed;

  // The part in view at 100 %, centred as the canvas opens, and the whole after it.
  const qreal dpr = devicePixelRatioF();
  // For a 1040 x 740 sheet at a ratio of 1, the canvas area is 1040 x 657; 128 pixels on each side
  // make it 1296 x 913.
  const QSize wanted = (canvasArea().size() * dpr).toSize() + QSize(2, 2) * kRegionMargin;
  // When the centred cut is already the full original, a separate centre decode would repeat the
  // same work, so only the whole is read.
  const bool inParts = CullOriginalReader::centredRect(*size, wanted).size() != *size;
  QFuture<CullOriginalReader::Region> centre;
  if (inParts) centre = QtConcurrent::run([file, size, wanted] { return CullOriginalReader::centre(file, *size, wanted); });
  // The generation is tested when the job starts, not when it is queued. A skipped job yields a
  // null image, and the stale check after the await catches that before it could count as a failed
  // read.
  QFuture<QImage> wholeDecode = QtConcurrent::run(&wholeOriginalPool(), [file, latest = latest_, generation] {
    return latest->load() == generation ? CullOriginalReader::whole(file) : QImage();
  });

  if (inParts) {
    // Meanwhile the loupe's preview, scaled to the original's size, stands in under it.
    image_ = ThumbnailLoader::syncCachedImage(store_->thumbnailURL(path, kPreviewSize));
    pixelSize_ = *size;
    canvas_->setImage(image_, pixelSize_);
    canvas_->setPreviewBadge(false);
    canvas_->setVisible(!image_.isNull());
    const CullOriginalReader::Region region = co_await centre;
    if (stale()) co_return DiskOutcome::stale;
    // An empty region isn't a failure yet: loading_ stays true and the whole decode below decides.
    if (!region.rect.isEmpty()) {
      // With no cached preview the canvas still needs the original's size, so that the detail
      // rectangle has coordinates to lie in.
      if (image_.isNull()) canvas_->setImage(QImage(), pixelSize_);
      canvas_->setDetail(region.image, region.rect);
      canvas_->show();
      loading_ = false;
      update();
      emit loadFinished();
    }
  }
  const QImage whole = co_await wholeDecode;
  if (stale()) co_return DiskOutcome::stale;
  // The size must match the header's, because the canvas and the detail were laid out with it; a
  // mismatch sends load() on to the service.
  if (whole.isNull() || whole.size() != *size) co_return DiskOutcome::failed;
  image_ = whole;
  pixelSize_ = *size;
  // Still loading means no sharp part was shown, so showState() sets up the canvas afresh.
  // Otherwise loadFinished() has already been emitted, and only the pixels are exchanged.
  if (loading_) {
    loading_ = false;
    showState();
  } else {
    // The user may have zoomed or scrolled meanwhile: the view stays.
    canvas_->setSharperImage(whole);
  }
  co_return DiskOutcome::shown;
}

// Brings the canvas, reveal button and painted text in line with the members, so callers set
// image_, pixelSize_, failure_ and loading_ first. While loading_ is true it blanks the canvas and
// doesn't emit loadFinished().
void CullZoomSheet::showState() {
  const bool shown = !image_.isNull() && !loading_;
  if (shown) {
    canvas_->setImage(image_, pixelSize_);
    canvas_->setPreviewBadge(usedPreview_);
  } else {
    canvas_->setImage(QImage(), QSize());
  }
  canvas_->setVisible(shown);
  revealButton_->setVisible(store_ && store_->currentPhoto());
  if (revealButton_->isVisible()) revealButton_->setToolTip(store_->currentPhoto()->path);
  update();
  if (!loading_) emit loadFinished();
}

// The extra 1 is the separator line under the header: at a height of 740 the area runs from 53 to
// 710, where the footer begins.
QRectF CullZoomSheet::canvasArea() const {
  return QRectF(0, kHeaderH + 1, width(), height() - kHeaderH - 1 - kFooterH);
}

// Placed from the right edge inwards, since the reveal button's position depends on the close
// button's x.
void CullZoomSheet::resizeEvent(QResizeEvent*) {
  canvas_->setGeometry(canvasArea().toRect());
  const QSize close = closeButton_->sizeHint();
  closeButton_->setGeometry(width() - 16 - close.width(), static_cast<int>((kHeaderH - close.height()) / 2),
                            close.width(), close.height());
  const QSize reveal = revealButton_->sizeHint();
  revealButton_->setGeometry(closeButton_->x() - 10 - reveal.width(), static_cast<int>((kHeaderH - reveal.height()) / 2),
                             reveal.width(), reveal.height());
}

void CullZoomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::black);
  const bool dark = true;
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  // Header.
  p.fillRect(QRectF(0, 0, width(), kHeaderH), DS::Color::barSurface.resolve(dark));
  const QColor orange = cullcolor::orange().resolve(dark);
  cullpaint::symbol(p, QPointF(16 + 8, kHeaderH / 2), 16, QStringLiteral("plus.magnifyingglass"), orange);
  qreal x = 16 + 16 + 10;
  const QFont nameFont = DS::Font::system(13, QFont::DemiBold);
  const QString name = photo ? photo->fileName : QStringLiteral("原图检查");
  // The name may take up to 45 % of the width, 468 of 1040, and is elided in the middle beyond
  // that; the badges then start right after it.
  const qreal nameW = std::min(cullpaint::textWidth(nameFont, name) + 1, width() * 0.45);
  cullpaint::text(p, QRectF(x, 8, nameW, 18), name, nameFont, DS::System::label.resolve(dark),
                  Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
  qreal bx = x + nameW + 7;
  const QFont badgeFont = DS::Font::system(8, QFont::DemiBold);
  if (photo && photo->hasRaw()) {
    cullpaint::text(p, QRectF(bx, 8, 60, 18), QStringLiteral("RAW+JPEG"), badgeFont, orange);
    bx += cullpaint::textWidth(badgeFont, QStringLiteral("RAW+JPEG")) + 7;
  }
  if (usedPreview_) cullpaint::text(p, QRectF(bx, 8, 60, 18), QStringLiteral("缓存预览"), badgeFont, cullcolor::yellow().resolve(dark));
  cullpaint::text(p, QRectF(x, 28, width() * 0.6, 14),
                  QStringLiteral("1:1 像素检查 · ") + (photo ? photo->pixelText() : QStringLiteral("—")) +
                      QStringLiteral(" · 1 图像像素 = 1 屏幕像素"),
                  DS::Font::system(9.5), DS::System::secondaryLabel.resolve(dark));
  p.fillRect(QRectF(0, kHeaderH, width(), 1), white(0.08));

  // Centre, while no image is on the canvas.
  const QRectF area = canvasArea();
  if (loading_) {
    cullpaint::text(p, QRectF(area.left(), area.center().y() - 4, area.width(), 16), QStringLiteral("正在读取原图…"),
                    DS::Font::system(10.5), white(0.6), Qt::AlignCenter);
    cullpaint::text(p, QRectF(area.left(), area.center().y() + 16, area.width(), 14),
                    QStringLiteral("超过 8 秒会自动回退到 2600px 缓存预览"), DS::Font::system(9), white(0.35),
                    Qt::AlignCenter);
    DSActivitySpinner::paint(p, QRectF(area.center().x() - 14, area.center().y() - 42, 28, 28), Qt::white,
                             spinTick_.lead());
  } else if (image_.isNull()) {
    cullpaint::symbol(p, area.center() - QPointF(0, 22), 30, QStringLiteral("photo.badge.exclamationmark"), white(0.65));
    cullpaint::text(p, QRectF(area.center().x() - 160, area.center().y(), 320, 18),
                    failure_.value_or(QStringLiteral("这张照片无法以原图打开")), DS::Font::system(11), white(0.65),
                    Qt::AlignCenter);
  }

  // The tick is told the loading state on each paint, so the update() in showState() is what lets
  // it follow a load's start and end.
  spinTick_.keep(loading_);

  // Footer.
  const QRectF footer(0, height() - kFooterH, width(), kFooterH);
  p.fillRect(QRectF(0, footer.top(), width(), 1), white(0.35 * 0.1));
  cullpaint::symbol(p, QPointF(16 + 6, footer.center().y()), 10, QStringLiteral("keyboard"), orange);
  cullpaint::text(p, QRectF(16 + 16, footer.top(), width() * 0.6, kFooterH),
                  QStringLiteral("双指缩放 · 双击在 1:1 与适合窗口之间切换 · Esc 关闭"), DS::Font::system(9.5), white(0.62));
  if (photo) {
    cullpaint::text(p, footer.adjusted(0, 0, -16, 0), photo->captureText(),
                    DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced), white(0.45),
                    Qt::AlignRight | Qt::AlignVCenter);
  }
}

void CullZoomSheet::contextMenuEvent(QContextMenuEvent* event) {
  // Clicks on the header and footer open no menu.
  if (!store_ || !canvasArea().contains(event->pos())) return;
  if (const CullPhoto* photo = store_->currentPhoto()) CullPhotoMenu::exec(*store_, *photo, this, event->globalPos());
}

// The generation is raised before showZoom is cleared, so anything reacting to that change already
// finds the running load replaced. The showZoom test skips the setter when the store was switched
// off first.
void CullZoomSheet::done(int result) {
  latest_->store(++generation_);  // a load still running writes nothing after the sheet closed
  if (store_ && store_->showZoom()) store_->setShowZoom(false);
  QDialog::done(result);
}

// Installs a factory that only constructs the sheet. Unlike presentOnRequest() it neither opens it
// nor sets WA_DeleteOnClose, so the sheet lives until its parent or the caller deletes it.
void CullZoomSheet::registerSlot(CullViewSlots& registry) {
  registry.zoomSheet = [](NativeCullStore& store, QWidget* parent) -> QDialog* { return new CullZoomSheet(store, parent); };
}
