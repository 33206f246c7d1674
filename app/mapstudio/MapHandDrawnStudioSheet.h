#pragma once

#include "CityMapBlueprint.h"
#include "StudioAssetPipeline.h"
#include "StudioSheetState.h"

#include "map/MapDay.h"

#include <QByteArray>
#include <QDialog>
#include <QVariantAnimation>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class DSSegmentedControl;
class IllustratedCityMemoryMapView;
class QLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class QWidget;
class StudioWalkerController;

// "可走进去的 3D 手绘回忆地图": a fixed 1100 × 740 window that turns the selected day, or every
// day of its region, into an illustrated poster the little figure can walk, with the scope and
// aspect pickers, the regional style, the landmark chips and the 2× PNG export.
class MapHandDrawnStudioSheet : public QDialog {
  Q_OBJECT
 public:
  MapHandDrawnStudioSheet(std::vector<MapDay> days, std::optional<MapDay> selectedDay,
                          QHash<QString, QString> dayPlaceNames, QWidget* parent = nullptr,
                          StudioAssetServices services = StudioAssetServices::standard());
  ~MapHandDrawnStudioSheet() override;

  StudioSheetState& state() { return state_; }
  const StudioSheetState& state() const { return state_; }
  CityMapBlueprint cityBlueprint() const;
  QString activePlaceLabel() const;
  StudioWalkerController& walker() { return *walker_; }
  IllustratedCityMemoryMapView& mapView() { return *map_; }
  // "map-<scope>-<day or all>-<aspect>": a new identity restarts the build.
  QString assetTaskIdentity() const;
  std::uint64_t buildGeneration() const { return generation_; }
  bool isCurrentBuild(std::uint64_t generation) const { return generation == generation_; }

  // The sheet's actions.
  void setAspect(MapPosterAspect aspect);
  void setUseAllTrips(bool all);
  void setNightMode(bool night);
  void walkMiniTraveler(QPointF point, std::optional<InteractiveLandmarkPopoverData> popover);
  void toggleFullRouteStroll();
  void selectLandmarkChip(const DiscoveredRegionalLandmark& landmark);
  void zoomIn();
  void zoomOut();
  void resetView();
  void toggle3D();
  // Renders the poster off the GUI thread (the button says so meanwhile), then asks where to
  // save it (from the Desktop) and writes it.
  void exportHDPoster();
  // The same without the dialog, for a chosen path (also the QA round's); over when it returns.
  QCoro::Task<> exportTo(QString path);

  // Called by the build pass after it wrote the state; refreshes what shows it.
  void stateChanged();
  // Shows a saved poster in the file manager; tests record it instead.
  std::function<void(const QString& path)> revealFile;
  // Draws the poster as a PNG, on a worker; tests may watch it.
  std::function<std::optional<QByteArray>(const PosterScene&)> renderPoster;
  // The reduce-motion setting; tests may force it.
  bool reduceMotion() const;
  void setReduceMotionOverride(std::optional<bool> value) { reduceMotionOverride_ = value; }

 signals:
  void buildFinished();
  void exported(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void restartBuild();
  void restylize();
  // Marks the export busy and draws the poster as it is now on a worker.
  QCoro::Task<std::optional<QByteArray>> renderForExport();
  QCoro::Task<> exportWithDialog();
  void exportFailed(const QString& banner);
  QWidget* makeHeader();
  QWidget* makeStage();
  QWidget* makeSidePanel();
  void refreshSidePanel();

  std::vector<MapDay> days_;
  std::optional<MapDay> selectedDay_;
  QHash<QString, QString> dayPlaceNames_;
  StudioAssetServices services_;
  StudioSheetState state_;
  StudioWalkerController* walker_;
  std::uint64_t generation_ = 0;
  std::uint64_t restyleGeneration_ = 0;
  QString runningIdentity_;
  std::optional<bool> reduceMotionOverride_;
  QByteArray pendingPNG_;
  bool lastNight_ = false;

  IllustratedCityMemoryMapView* map_ = nullptr;
  QWidget* stage_ = nullptr;
  QWidget* loadingCard_ = nullptr;
  QWidget* controls_ = nullptr;
  QPushButton* strollButton_ = nullptr;
  QPushButton* modeButton_ = nullptr;
  QLabel* zoomReadout_ = nullptr;
  DSSegmentedControl* scope_ = nullptr;
  DSSegmentedControl* aspectPicker_ = nullptr;
  QWidget* scopeSection_ = nullptr;
  QLabel* styleBadge_ = nullptr;
  QLabel* styleName_ = nullptr;
  QLabel* styleBasis_ = nullptr;
  QWidget* styleSwatches_ = nullptr;
  QWidget* landmarkCard_ = nullptr;
  QLabel* landmarkTitle_ = nullptr;
  QWidget* landmarkGrid_ = nullptr;
  QLabel* loadingText_ = nullptr;
  QAbstractButton* exportButton_ = nullptr;
  QVariantAnimation exportSpin_;  // the export button's spinner while it renders
  QWidget* loadingSpinner_ = nullptr;
  QWidget* stylePalette_ = nullptr;
  QLabel* status_ = nullptr;
};
