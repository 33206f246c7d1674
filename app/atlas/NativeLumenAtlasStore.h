#pragma once

#include "LumenAtlasModel.h"
#include "LumenDimension.h"
#include "LumenSegment.h"

#include "core/Clock.h"
#include "gallery/GalleryStack.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class NativeEngine;
class NativeGalleryStore;

// The yearbook page's state: the dimension, the selected and hovered arcs, the shutter's
// pulse and sparks, the contact sheet's stacks, the hero image and the poster export's busy
// flag and banner. Segments are worked out from the gallery's facets (the engine's statistics
// before the gallery has any) on every read. The contact sheet and the hero follow the
// selection, never the hover. Lives on the main thread; holds no widgets.
class NativeLumenAtlasStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(LumenDimension dimension READ dimension WRITE setDimension NOTIFY dimensionChanged)
  Q_PROPERTY(std::optional<QString> selectedSegmentId READ selectedSegmentId NOTIFY selectedSegmentIdChanged)
  Q_PROPERTY(std::optional<QString> hoveredSegmentId READ hoveredSegmentId NOTIFY hoveredSegmentIdChanged)
  Q_PROPERTY(bool irisHover READ irisHover WRITE setIrisHover NOTIFY irisHoverChanged)
  Q_PROPERTY(bool shutterPulse READ shutterPulse NOTIFY shutterPulseChanged)
  Q_PROPERTY(int sparkToken READ sparkToken NOTIFY sparkTokenChanged)
  Q_PROPERTY(std::vector<GalleryStack> filmStacks READ filmStacks NOTIFY filmStacksChanged)
  Q_PROPERTY(QImage heroImage READ heroImage NOTIFY heroImageChanged)
  Q_PROPERTY(bool isExportingPoster READ isExportingPoster NOTIFY isExportingPosterChanged)
  Q_PROPERTY(std::optional<QString> exportBanner READ exportBanner NOTIFY exportBannerChanged)

 public:
  static constexpr int kFilmLimit = 10;
  static constexpr int kHeroSize = 720;
  static constexpr int kPosterThumbSize = 640;
  static constexpr Clock::Duration kPulse{120};
  static constexpr Clock::Duration kBannerLifetime{3400};
  static inline const QString kExportedBanner = QStringLiteral("已导出 2x 美术馆展签海报（3:4 小红书黄金比例）");

  NativeLumenAtlasStore(NativeEngine& engine, NativeGalleryStore& gallery, Clock& clock = Clock::system(),
                        QObject* parent = nullptr);

  LumenDimension dimension() const { return dimension_; }
  const std::optional<QString>& selectedSegmentId() const { return selectedSegmentId_; }
  const std::optional<QString>& hoveredSegmentId() const { return hoveredSegmentId_; }
  bool irisHover() const { return irisHover_; }
  bool shutterPulse() const { return shutterPulse_; }
  int sparkToken() const { return sparkToken_; }
  const std::vector<GalleryStack>& filmStacks() const { return filmStacks_; }
  const QImage& heroImage() const { return heroImage_; }
  bool isExportingPoster() const { return isExportingPoster_; }
  const std::optional<QString>& exportBanner() const { return exportBanner_; }

  // Derived, read afresh each time.
  LumenAtlasModel::Distribution distribution() const;
  std::vector<LumenSegment> segments() const;
  std::optional<LumenSegment> activeSegment() const;
  // The contact sheet's arc: the selected one, else the first; the hover does not count.
  std::optional<LumenSegment> filmSegment() const;
  std::array<QColor, 3> ambientColors(bool dark) const;
  // The larger of the gallery's and the engine's file counts.
  qint64 totalPhotos() const;
  // The active arc's count, else the larger of the two library stack totals.
  qint64 telemetryCount() const;
  QString sizeText() const;
  const QUrl& baseUrl() const;

  // A new dimension selects its first arc, clears the hover, pulses the shutter and reloads
  // the contact sheet; the current one changes nothing.
  void setDimension(LumenDimension dimension);
  void setHoveredSegment(const std::optional<QString>& id);
  // Leaving an arc clears the hover only while it is still that arc's.
  void leaveSegment(const QString& id);
  // A click on an arc: selects it, bursts the sparks and pulses the shutter, also when it
  // was selected already. A click on a card row also clears the hover.
  void clickSegment(const QString& id, bool clearHover = false);
  void setIrisHover(bool hover);
  void triggerShutterPulse();

  // The page came into view: loads the gallery when it has nothing yet and the service is
  // up, selects the first arc when none is, and refreshes the contact sheet.
  void appear();
  // The page went away: pending loads end without writing anything.
  void disappear();
  // Loaded stacks of the arc when there are any (no request), else "api/gallery"; a failed
  // or empty answer falls back to the gallery's first stacks.
  void refreshFilmStrip();
  void loadHeroImage(const std::optional<GalleryStack>& stack);

  // The poster as PNG bytes, from the state at the time of the call and up to four film
  // thumbnails; none when rendering fails, which also ends the busy state. Busy from the
  // call until finishPosterExport().
  QCoro::Task<std::optional<QByteArray>> renderPoster(bool dark);
  // "Orvane-光影年鉴-<dimension title>.png".
  QString posterFileName() const;
  // Writes the PNG atomically where the user chose; the error text, or none on success.
  static std::optional<QString> writePoster(const QString& path, const QByteArray& png);
  void finishPosterExport();
  // Shows the banner for 3.4 s; a newer banner is left to its own timer.
  void showExportBanner(const QString& text);

 signals:
  void dimensionChanged();
  void selectedSegmentIdChanged();
  void hoveredSegmentIdChanged();
  void irisHoverChanged();
  void shutterPulseChanged();
  void sparkTokenChanged();
  void filmStacksChanged();
  void heroImageChanged();
  void isExportingPosterChanged();
  void exportBannerChanged();
  // The facets or statistics the segments come from were republished.
  void segmentsChanged();

 private:
  void setSelected(const std::optional<QString>& id);
  void setFilmStacks(std::vector<GalleryStack> stacks);
  QCoro::Task<> fetchFilmStrip(QUrl url, quint64 generation);
  QCoro::Task<> fetchHero(QUrl url, quint64 generation);
  QCoro::Task<> endPulseLater();
  QCoro::Task<> clearBannerLater(QString text);

  NativeEngine& engine_;
  NativeGalleryStore& gallery_;
  Clock& clock_;
  LumenDimension dimension_ = LumenDimension::scene;
  std::optional<QString> selectedSegmentId_;
  std::optional<QString> hoveredSegmentId_;
  bool irisHover_ = false;
  bool shutterPulse_ = false;
  int sparkToken_ = 0;
  std::vector<GalleryStack> filmStacks_;
  QImage heroImage_;
  bool isExportingPoster_ = false;
  std::optional<QString> exportBanner_;
  // A load draws a generation; one that finds it moved on writes nothing.
  quint64 filmGeneration_ = 0;
  quint64 heroGeneration_ = 0;
  qsizetype lastStackCount_ = 0;
};
