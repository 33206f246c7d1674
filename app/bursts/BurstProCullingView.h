#pragma once

#include "bursts/BurstPairedFiles.h"
#include "bursts/BurstPreviewExposureStats.h"
#include "bursts/BurstProDecodedImage.h"
#include "bursts/BurstProKeyMonitor.h"
#include "bursts/BurstSequenceGroup.h"

#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class BurstExposureAssistBar;
class BurstMediaResolutionCoordinator;
class BurstProCompareStage;
class BurstProCullingSession;
class BurstProFilmstrip;
class BurstProSurveyStage;
class BurstProToolbar;
class NativeBurstsProStore;
class NativeBurstsStore;
class PortraitVisionAssistBar;
class PortraitVisionCache;
class QStackedWidget;

// Pro culling of one burst group at a time: the toolbar, the compare or survey stage, the
// exposure and portrait aids, and the filmstrip; without any group, a way back to browsing.
// Every decision goes to the session, kept sets live in the store; the view keeps only what is
// on screen (the compare panes' bitmaps, the exposure result, the pane size, its window) and
// keeps the frames around the focused one resolved by the media workers. Its controls take no
// focus: the keys belong to the key monitor.
class BurstProCullingView : public QWidget {
  Q_OBJECT
 public:
  // resolver and portrait: the program-wide ones when none are given.
  BurstProCullingView(NativeBurstsStore& store, NativeBurstsProStore& proStore, BurstProCullingSession& session,
                      BurstMediaResolutionCoordinator* resolver = nullptr, PortraitVisionCache* portrait = nullptr,
                      QWidget* parent = nullptr);
  ~BurstProCullingView() override;

  // Asks the page to confirm moving a group's unkept frames to the Trash.
  std::function<void(const BurstSequenceGroup&)> onRequestTrash;
  std::function<void()> onExitToBrowse;
  void setHasModalPresented(bool presented);
  bool hasModalPresented() const { return hasModalPresented_; }

  NativeBurstsStore& store() const { return store_; }
  NativeBurstsProStore& proStore() const { return proStore_; }
  BurstProCullingSession& session() const { return session_; }
  BurstMediaResolutionCoordinator& mediaResolver() const { return resolver_; }

  // Derived afresh at every read.
  const BurstSequenceGroup* activeGroup() const;
  int activeGroupIndex() const;
  const BurstFrameItem* activeFocusedFrame() const;
  double activeBackingScale() const;
  QSizeF referencePixelSize() const;
  qint64 mediaRevision() const;
  int keptCount() const;
  std::optional<BurstPairedFiles> focusedPair() const;
  // The kept paths of the active group as the hand-off sends them.
  QStringList keptPathList() const;

  void switchGroup(int step);
  void syncKeyMonitor();
  // Runs the pending redraw of every part now (it otherwise runs on the next turn).
  void refreshNow();

  // On-screen state the stages and aids share.
  const std::optional<BurstProDecodedImage>& refDecoded() const { return refDecoded_; }
  const std::optional<BurstProDecodedImage>& candDecoded() const { return candDecoded_; }
  void setRefDecoded(std::optional<BurstProDecodedImage> decoded);
  void setCandDecoded(std::optional<BurstProDecodedImage> decoded);
  const std::optional<BurstPreviewExposureStats>& exposureStats() const { return exposureStats_; }
  QSizeF comparePaneSize() const { return comparePaneSize_; }
  void setComparePaneSize(QSizeF size);
  QWidget* hostWindow() const { return hostWindow_; }
  BurstProKeyMonitor& keyMonitor() { return keyMonitor_; }

  // The exposure aid's pick and run; the run's result lands unless a newer one started.
  QString exposureTaskIdentity() const;
  QString mediaTaskIdentity() const;
  // The paths the media workers are asked about for the current focus.
  QStringList mediaResolutionPaths() const;

  BurstProToolbar& toolbar() const { return *toolbar_; }
  BurstProCompareStage& compareStage() const { return *compare_; }
  BurstProSurveyStage& surveyStage() const { return *survey_; }
  BurstProFilmstrip& filmstrip() const { return *filmstrip_; }
  BurstExposureAssistBar& exposureBar() const { return *exposureBar_; }
  PortraitVisionAssistBar& portraitBar() const { return *portraitBar_; }
  bool isShowingEmptyState() const;

 signals:
  void exposureStatsChanged();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void scheduleRefresh();
  void refresh();
  void reportWindow();
  void runMediaTaskIfNeeded();
  void runExposureTaskIfNeeded();
  void computeExposureAssistIfNeeded(quint64 generation);
  void updatePortraitInputs();

  NativeBurstsStore& store_;
  NativeBurstsProStore& proStore_;
  BurstProCullingSession& session_;
  BurstMediaResolutionCoordinator& resolver_;
  bool hasModalPresented_ = false;

  std::optional<BurstProDecodedImage> refDecoded_;
  std::optional<BurstProDecodedImage> candDecoded_;
  std::optional<BurstPreviewExposureStats> exposureStats_;
  QSizeF comparePaneSize_{520, 420};
  QPointer<QWidget> hostWindow_;
  BurstProKeyMonitor keyMonitor_;

  QString mediaIdentity_;
  QString exposureIdentity_;
  quint64 exposureGeneration_ = 0;
  std::optional<QString> shownGroupID_;
  bool shown_ = false;

  QTimer refreshTimer_;
  QStackedWidget* content_;
  QWidget* emptyState_;
  BurstProToolbar* toolbar_;
  QStackedWidget* stage_;
  BurstProCompareStage* compare_;
  BurstProSurveyStage* survey_;
  BurstExposureAssistBar* exposureBar_;
  PortraitVisionAssistBar* portraitBar_;
  BurstProFilmstrip* filmstrip_;
};
