/*
 * Turns the gallery's facets and the engine's statistics into arcs, and keeps the selection, the
 * contact sheet, the hero image and the poster export in step with them. A new dimension or a
 * click sets the selection first; refreshFilmStrip() then fills the sheet from loaded stacks or
 * over HTTP and passes the first stack on to the hero's load. The coroutines run unattended, so
 * each holds a QPointer and checks it after a wait before touching a member. Film and hero loads
 * also compare a generation number, which keeps a late answer from replacing a newer one.
 */
#include "NativeLumenAtlasStore.h"

#include "LumenExhibitionPoster.h"

#include "core/DurableFile.h"
#include "core/NativeEngine.h"
#include "core/ServiceHttp.h"
#include "gallery/GalleryPage.h"
#include "gallery/NativeGalleryStore.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QBuffer>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The platform's default for a request without a deadline of its own.
constexpr ServiceHttp::Timeout kFilmTimeout = 60s;
constexpr int kPosterFilm = 4;

std::vector<GalleryStack> firstStacks(const std::vector<GalleryStack>& stacks, size_t limit) {
  // The smaller of the two keeps the end iterator in range: 3 stacks with a limit of 10 give all
  // 3.
  return {stacks.begin(), stacks.begin() + static_cast<std::ptrdiff_t>(std::min(limit, stacks.size()))};
}

}  // namespace

NativeLumenAtlasStore::NativeLumenAtlasStore(NativeEngine& engine, NativeGalleryStore& gallery, Clock& clock,
                                             QObject* parent)
    : QObject(parent), engine_(engine), gallery_(gallery), clock_(clock) {
  // Segments and totals are not cached, so a change in any of these four sources must tell
  // listeners to read them again.
  connect(&gallery_, &NativeGalleryStore::facetsChanged, this, &NativeLumenAtlasStore::segmentsChanged);
  connect(&engine_, &NativeEngine::statsChanged, this, &NativeLumenAtlasStore::segmentsChanged);
  connect(&gallery_, &NativeGalleryStore::totalFilesChanged, this, &NativeLumenAtlasStore::segmentsChanged);
  connect(&gallery_, &NativeGalleryStore::libraryTotalStacksChanged, this, &NativeLumenAtlasStore::segmentsChanged);
  lastStackCount_ = static_cast<qsizetype>(gallery_.stacks().size());
  connect(&gallery_, &NativeGalleryStore::stacksChanged, this, [this] {
    const auto count = static_cast<qsizetype>(gallery_.stacks().size());
    // Only the number is compared: a list replaced by another of the same length does not touch
    // the sheet.
    if (count == lastStackCount_) return;
    lastStackCount_ = count;
    // Stacks that arrive after the page opened fill an empty contact sheet; a full one stays.
    if (filmStacks_.empty()) refreshFilmStrip();
  });
}

// ---- derived values

LumenAtlasModel::Distribution NativeLumenAtlasStore::distribution() const {
  return LumenAtlasModel::rawDistribution(dimension_, gallery_.facets(), engine_.stats());
}

std::vector<LumenSegment> NativeLumenAtlasStore::segments() const { return LumenAtlasModel::segments(distribution().entries); }

std::optional<LumenSegment> NativeLumenAtlasStore::activeSegment() const {
  return LumenAtlasModel::activeSegment(segments(), hoveredSegmentId_, selectedSegmentId_);
}

std::optional<LumenSegment> NativeLumenAtlasStore::filmSegment() const {
  return LumenAtlasModel::activeSegment(segments(), std::nullopt, selectedSegmentId_);
}

std::array<QColor, 3> NativeLumenAtlasStore::ambientColors(bool dark) const {
  return LumenAtlasModel::ambientColors(activeSegment(), dark);
}

qint64 NativeLumenAtlasStore::totalPhotos() const { return std::max(gallery_.totalFiles(), engine_.stats().totalFiles); }

qint64 NativeLumenAtlasStore::telemetryCount() const {
  if (const auto active = activeSegment()) return active->count;
  return std::max(engine_.stats().totalStacks, gallery_.libraryTotalStacks());
}

QString NativeLumenAtlasStore::sizeText() const { return engine_.stats().sizeText(); }

const QUrl& NativeLumenAtlasStore::baseUrl() const { return gallery_.baseUrl(); }

// ---- selection and hover

void NativeLumenAtlasStore::setDimension(LumenDimension dimension) {
  if (dimension == dimension_) return;
  dimension_ = dimension;
  emit dimensionChanged();
  emit segmentsChanged();
  // Read after dimension_ has changed, so the ids belong to the new dimension; with no arcs the
  // selection is cleared.
  const std::vector<LumenSegment> now = segments();
  setSelected(now.empty() ? std::nullopt : std::optional<QString>(now.front().id));
  setHoveredSegment(std::nullopt);
  triggerShutterPulse();
  // Comes last because it reads both the new dimension and the new selection.
  refreshFilmStrip();
}

void NativeLumenAtlasStore::setSelected(const std::optional<QString>& id) {
  if (id == selectedSegmentId_) return;
  selectedSegmentId_ = id;
  emit selectedSegmentIdChanged();
}

void NativeLumenAtlasStore::setHoveredSegment(const std::optional<QString>& id) {
  if (id == hoveredSegmentId_) return;
  hoveredSegmentId_ = id;
  emit hoveredSegmentIdChanged();
}

void NativeLumenAtlasStore::leaveSegment(const QString& id) {
  if (hoveredSegmentId_ == id) setHoveredSegment(std::nullopt);
}

void NativeLumenAtlasStore::clickSegment(const QString& id, bool clearHover) {
  // Has to be compared before setSelected() makes the two equal. Sparks and pulse run on a
  // repeated click too, but the sheet is reloaded only for another arc.
  const bool changed = selectedSegmentId_ != id;
  setSelected(id);
  if (clearHover) setHoveredSegment(std::nullopt);
  // A counter rather than a flag: its value differs after each click, so a second click on the
  // same arc still shows as a change.
  ++sparkToken_;
  emit sparkTokenChanged();
  triggerShutterPulse();
  if (changed) refreshFilmStrip();
}

void NativeLumenAtlasStore::setIrisHover(bool hover) {
  if (hover == irisHover_) return;
  irisHover_ = hover;
  emit irisHoverChanged();
}

void NativeLumenAtlasStore::triggerShutterPulse() {
  shutterPulse_ = true;
  emit shutterPulseChanged();
  endPulseLater();  // an earlier pulse's end is not called off: it may end this one early
}

QCoro::Task<> NativeLumenAtlasStore::endPulseLater() {
  // The caller keeps no handle on this task, so the store may be deleted during the sleep; the
  // pointer then reads null and no member is touched.
  QPointer<NativeLumenAtlasStore> self(this);
  co_await clock_.sleep(kPulse);
  if (!self) co_return;
  shutterPulse_ = false;
  emit shutterPulseChanged();
}

// ---- contact sheet and hero

void NativeLumenAtlasStore::appear() {
  // Stacks that arrive from this load later reach the sheet through the stacksChanged handler,
  // provided the sheet is still empty.
  if (gallery_.stacks().empty() && engine_.phase().isReady()) gallery_.loadInitialIfNeeded();
  if (!selectedSegmentId_) {
    const std::vector<LumenSegment> now = segments();
    if (!now.empty()) setSelected(now.front().id);
  }
  refreshFilmStrip();
}

void NativeLumenAtlasStore::disappear() {
  // The requests themselves are not called off: raising both numbers makes their answers stale,
  // and the checks after the waits drop them. A poster export draws no generation and carries on.
  ++filmGeneration_;
  ++heroGeneration_;
}

void NativeLumenAtlasStore::refreshFilmStrip() {
  // Drawn before the local lookup, so that a sheet filled from loaded stacks also outdates a
  // request still in flight.
  const quint64 generation = ++filmGeneration_;
  const LumenAtlasModel::Distribution dist = distribution();
  const std::vector<LumenSegment> now = LumenAtlasModel::segments(dist.entries);
  std::optional<QString> target = selectedSegmentId_;
  // Falls back to the first arc for this load only; the selection itself stays unset.
  if (!target && !now.empty()) target = now.front().id;
  std::vector<GalleryStack> local = LumenAtlasModel::localMatches(gallery_.stacks(), dimension_, target, kFilmLimit);
  if (!local.empty()) {
    // Copied out before the move below takes the vector's contents.
    const GalleryStack first = local.front();
    setFilmStacks(std::move(local));
    loadHeroImage(first);
    return;
  }
  const QUrl url = LumenAtlasModel::filmStripURL(gallery_.baseUrl(), dimension_, target, dist.fromSources);
  // Without a valid address the sheet and the hero keep what they show, though earlier film
  // requests are already outdated.
  if (!url.isValid()) return;
  fetchFilmStrip(url, generation);
}

QCoro::Task<> NativeLumenAtlasStore::fetchFilmStrip(QUrl url, quint64 generation) {
  QPointer<NativeLumenAtlasStore> self(this);
  // Whatever the status, a body that reads as a page counts.
  const JsonReply<GalleryPage> reply =
      co_await ServiceHttp::getJson<GalleryPage>(std::move(url), kFilmTimeout, {.anyStatus = true});
  // The pointer is tested first, because filmGeneration_ is itself a member of the store that may
  // be gone.
  if (!self || generation != filmGeneration_) co_return;
  std::vector<GalleryStack> result;
  if (reply.value && !reply.value->stacks.empty()) {
    result = firstStacks(reply.value->stacks, kFilmLimit);
  } else {
    result = firstStacks(gallery_.stacks(), kFilmLimit);
  }
  // When the gallery has no stacks either, the sheet is emptied and the hero load gets no stack.
  const std::optional<GalleryStack> first = result.empty() ? std::nullopt : std::optional(result.front());
  setFilmStacks(std::move(result));
  loadHeroImage(first);
}

void NativeLumenAtlasStore::setFilmStacks(std::vector<GalleryStack> stacks) {
  filmStacks_ = std::move(stacks);
  emit filmStacksChanged();
}

void NativeLumenAtlasStore::loadHeroImage(const std::optional<GalleryStack>& stack) {
  // Drawn before the early returns: a call without a stack or an address still outdates the load
  // in flight, while the image on display stays.
  const quint64 generation = ++heroGeneration_;
  if (!stack) return;
  const QUrl url = gallery_.thumbnailURL(stack->filePath(), kHeroSize);
  if (url.isEmpty()) return;
  fetchHero(url, generation);
}

QCoro::Task<> NativeLumenAtlasStore::fetchHero(QUrl url, quint64 generation) {
  QPointer<NativeLumenAtlasStore> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(std::move(url));
  // A null image means the load failed; the previous hero is kept rather than blanked.
  if (!self || generation != heroGeneration_ || image.isNull()) co_return;
  heroImage_ = image;
  emit heroImageChanged();
}

// ---- poster

QString NativeLumenAtlasStore::posterFileName() const {
  return QStringLiteral("Orvane-光影年鉴-") + LumenDimensions::title(dimension_) + QStringLiteral(".png");
}

QCoro::Task<std::optional<QByteArray>> NativeLumenAtlasStore::renderPoster(bool dark) {
  isExportingPoster_ = true;
  emit isExportingPosterChanged();
  QPointer<NativeLumenAtlasStore> self(this);
  // Store values, including the base address and the on-screen hero, are copied before the first
  // wait. A click or a new dimension while thumbnails load therefore cannot mix into this poster.
  LumenExhibitionPoster::Content content;
  content.totalPhotos = totalPhotos();
  content.sizeText = sizeText();
  content.dimensionTitle = LumenDimensions::title(dimension_);
  content.segments = segments();
  content.isDark = dark;
  const std::vector<GalleryStack> film = firstStacks(filmStacks_, kPosterFilm);
  const QUrl base = gallery_.baseUrl();
  const QImage onScreenHero = heroImage_;
  // Loaded one after another, which keeps the film's order; a thumbnail that fails is left out, so
  // the strip gets shorter instead of holding a gap.
  for (const GalleryStack& stack : film) {
    const QUrl url = ServiceHttp::endpoint(base, QStringLiteral("api/thumbnail"),
                                           {{QStringLiteral("path"), stack.filePath()},
                                            {QStringLiteral("size"), QString::number(kPosterThumbSize)}});
    if (!url.isValid()) continue;
    QImage image = co_await ThumbnailLoader::shared().image(url);
    if (!self) co_return std::nullopt;
    if (!image.isNull()) content.stripImages.push_back(std::move(image));
  }
  // The first thumbnail that loaded becomes the hero; the on-screen image is used only when none
  // did.
  content.heroImage = content.stripImages.empty() ? onScreenHero : content.stripImages.front();
  const QImage poster = LumenExhibitionPoster::render(content);
  QByteArray png;
  if (!poster.isNull()) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Clearing partial output lets the one emptiness check below cover both a null poster and a
    // failed encoding.
    if (!poster.save(&buffer, "PNG")) png.clear();
  }
  if (png.isEmpty()) {
    finishPosterExport();
    co_return std::nullopt;
  }
  co_return png;
}

std::optional<QString> NativeLumenAtlasStore::writePoster(const QString& path, const QByteArray& png) {
  return DurableFile::replace(path, png);
}

void NativeLumenAtlasStore::finishPosterExport() {
  // Lets several exit paths call this without a second signal.
  if (!isExportingPoster_) return;
  isExportingPoster_ = false;
  emit isExportingPosterChanged();
}

void NativeLumenAtlasStore::showExportBanner(const QString& text) {
  exportBanner_ = text;
  emit exportBannerChanged();
  clearBannerLater(text);
}

QCoro::Task<> NativeLumenAtlasStore::clearBannerLater(QString text) {
  QPointer<NativeLumenAtlasStore> self(this);
  co_await clock_.sleep(kBannerLifetime);
  if (!self || exportBanner_ != text) co_return;
  exportBanner_.reset();
  emit exportBannerChanged();
}
