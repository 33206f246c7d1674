#pragma once

#include "bursts/BurstMediaAvailability.h"
#include "bursts/BurstProDecodedImage.h"
#include "bursts/PortraitVisionAnalysisResult.h"

#include <QList>
#include <QSizeF>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class BurstProCullingSession;
class DSActivitySpinner;
class DSElidedLabel;
class DSPillButton;
class PortraitVisionCache;
class QHBoxLayout;
class QLabel;

// The portrait aid under the stage: runs the face and eye analysis on the bitmap on screen
// for the frame under inspection, shows its opinion of the chosen face (always a reference),
// lets the user pick another face, and moves the shared viewport to that face's eyes at 1:1
// (of the original when its pixels are the file's, else of the preview, and it says which).
// Before a verdict it explains what it waits for.
class PortraitVisionAssistBar : public QWidget {
  Q_OBJECT
 public:
  // cache: the program-wide one when none is given.
  PortraitVisionAssistBar(BurstProCullingSession& session, PortraitVisionCache* cache = nullptr,
                          QWidget* parent = nullptr);

  // A new analysis key cancels the running analysis and starts another.
  void setInputs(std::optional<BurstProDecodedImage> decoded, std::optional<QString> framePath,
                 BurstMediaAvailability availability, QSizeF paneSize, double backingScale);

  QString analysisKey() const;
  const std::optional<PortraitVisionAnalysisResult>& result() const { return result_; }
  bool isAnalyzing() const { return isAnalyzing_; }
  int selectedFaceIndex() const { return selectedFaceIndex_; }
  const PortraitFaceObservationSummary* activeFace() const;
  // Whether the eyes can be located in the file's own pixels.
  bool hasTruePixels() const;

  // What the bar shows, for the tests.
  QString stateText() const;
  QString verdictText() const;
  // The evidence line's whole text; evidenceLabel() shows how it is cut.
  QString evidenceText() const;
  const DSElidedLabel& evidenceLabel() const { return *evidence_; }
  QString fileNoteText() const;
  QStringList chooserTitles() const;
  DSPillButton& locateButton() const { return *locate_; }
  // Picks a face by its id and moves the viewport to its eyes, as its chooser button does.
  void chooseFace(int id);
  void locateActiveFace();

 signals:
  void resultChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> runAnalysis(quint64 generation);
  void startAnalysis();
  void moveToEyes(const PortraitFaceObservationSummary& face);
  void render();

  BurstProCullingSession& session_;
  PortraitVisionCache& cache_;
  std::optional<BurstProDecodedImage> decoded_;
  std::optional<QString> framePath_;
  BurstMediaAvailability availability_ = BurstMediaAvailability::resolving();
  QSizeF paneSize_{520, 420};
  double backingScale_ = 2;

  std::optional<PortraitVisionAnalysisResult> result_;
  bool isAnalyzing_ = false;
  int selectedFaceIndex_ = 0;
  QString runningKey_;
  quint64 generation_ = 0;

  DSActivitySpinner* spinner_;
  QLabel* state_;
  QWidget* chooser_;
  QHBoxLayout* chooserRow_;
  QList<DSPillButton*> faceButtons_;
  QLabel* verdict_;
  DSPillButton* locate_;
  QLabel* note_;
  DSElidedLabel* evidence_;
};
