#pragma once

#include "LumenDimension.h"

#include "gallery/GalleryStack.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class DSPhotoFluidBackdropView;
class DSStaticGrainOverlay;
class LumenAstrolabeStage;
class LumenAtlasHeaderBar;
class LumenExportBanner;
class LumenFilmContactSheet;
class LumenTelemetryCard;
class NativeLumenAtlasStore;

class QScrollArea;
class WorkspaceRegistry;

// The 光影志 workspace: the library as an exhibition. A header with the totals, the
// dimension chips and the poster export; a page with the astrolabe beside the telemetry
// card and the contact sheet below; behind it a backdrop tinted by the active arc, and a
// banner at the bottom for the export's outcome.
class NativeLumenAtlasView : public QWidget {
  Q_OBJECT
 public:
  using OpenInGallery = std::function<void(LumenDimension, const QString&)>;
  using OpenReview = std::function<void()>;
  using PreviewStack = std::function<void(const GalleryStack&)>;

  NativeLumenAtlasView(NativeLumenAtlasStore& store, OpenInGallery onOpenInGallery, OpenReview onOpenReview,
                       PreviewStack onPreviewStack, QWidget* parent = nullptr);

  static void registerWorkspace(WorkspaceRegistry& registry);

  NativeLumenAtlasStore& store() const { return store_; }
  LumenAtlasHeaderBar* header() const { return header_; }
  LumenAstrolabeStage* stage() const { return stage_; }
  LumenTelemetryCard* card() const { return card_; }
  LumenFilmContactSheet* contactSheet() const { return sheet_; }
  LumenExportBanner* banner() const { return banner_; }
  DSPhotoFluidBackdropView* backdrop() const { return backdrop_; }
  // The poster's save dialog while it is open.
  QFileDialog* saveDialog() const { return saveDialog_; }

  // Shows a written poster in the file manager; the desktop's file manager by default.
  void setRevealer(std::function<void(const QString&)> reveal) { reveal_ = std::move(reveal); }

  // Renders the poster and offers it in a save dialog; the outcome shows in the banner.
  QCoro::Task<> exportExhibitionPoster();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshBackdrop();
  void savePoster(const QString& path, const QByteArray& png);

  NativeLumenAtlasStore& store_;
  DSPhotoFluidBackdropView* backdrop_;
  DSStaticGrainOverlay* grain_;
  QWidget* content_;
  LumenAtlasHeaderBar* header_;
  QScrollArea* page_;
  LumenAstrolabeStage* stage_;
  LumenTelemetryCard* card_;
  LumenFilmContactSheet* sheet_;
  LumenExportBanner* banner_;
  QPointer<QFileDialog> saveDialog_;
  std::function<void(const QString&)> reveal_;
};
