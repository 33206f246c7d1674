#pragma once

#include <QWidget>

#include <optional>

class BurstProCullingView;
class BurstSyncedImageCanvas;
class BurstProFullResCache;
class DSPillButton;
class QLabel;
class ThumbnailLoader;
struct BurstFrameItem;
struct BurstSequenceGroup;

// The compare layout: the fixed reference frame on the left, the candidate on the right, both
// drawn over the session's one viewport so zoom and pan stay aligned up to true 1:1. Each
// pane's header names its role, the frame, its score and the bitmap on screen, and offers
// keeping (and on the candidate, promotion to reference). It measures the panes for the zoom
// controls and the Z key.
class BurstProCompareStage : public QWidget {
  Q_OBJECT
 public:
  class Pane;

  // loader and cache: the program-wide ones when none are given.
  explicit BurstProCompareStage(BurstProCullingView& view, ThumbnailLoader* loader = nullptr,
                                BurstProFullResCache* cache = nullptr, QWidget* parent = nullptr);

  void refresh();

  // The frames shown, by the rules of the stage: none when the group has no such frame.
  static const BurstFrameItem* referenceFrame(const BurstSequenceGroup& group, const std::optional<QString>& referencePath);
  static const BurstFrameItem* candidateFrame(const BurstSequenceGroup& group, const std::optional<QString>& candidatePath,
                                              const BurstFrameItem* reference);
  // The pane size the stage's size gives: ((W − 36) / 2 at least 240, H − 64 at least 200).
  static QSizeF paneSizeFor(QSizeF stageSize);

  Pane& referencePane() const { return *reference_; }
  Pane& candidatePane() const { return *candidate_; }
  BurstSyncedImageCanvas& canvas(bool reference) const;
  QString headerText(bool reference) const;
  DSPillButton& keepButton(bool reference) const;
  DSPillButton* promoteButton() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measure();
  void onDecoded(bool reference);

  BurstProCullingView& view_;
  Pane* reference_;
  Pane* candidate_;
};
