#pragma once

#include "LumenDimension.h"

#include <QWidget>

#include <functional>

class DSBorderBeamOverlay;
class DSSurface;
class DSOdometerCounter;
class DSPillButton;
class LumenSegmentRowList;
class NativeLumenAtlasStore;
class QLabel;

// The card beside the astrolabe: the active arc's name, its photo groups on a rolling
// counter and its share, the list of every arc, and the ways out: the library filtered to
// the arc, and the review deck.
class LumenTelemetryCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kTitleSize = 26;
  static constexpr qreal kTitleMinimumScale = 0.72;

  LumenTelemetryCard(NativeLumenAtlasStore& store, std::function<void(LumenDimension, const QString&)> onOpenInGallery,
                     std::function<void()> onOpenReview, QWidget* parent = nullptr);

  QString titleText() const;
  QString shareText() const;  // empty without an active arc
  qint64 counterValue() const;
  DSPillButton* galleryButton() const { return galleryButton_; }
  DSPillButton* reviewButton() const { return reviewButton_; }
  LumenSegmentRowList* rows() const { return rows_; }
  // The title's point size after shrinking to fit its width (down to 0.72 of 26).
  qreal titleFontSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Title;
  static DSSurface surface();
  void refresh();

  NativeLumenAtlasStore& store_;
  std::function<void(LumenDimension, const QString&)> onOpenInGallery_;
  QLabel* kicker_;
  Title* title_;
  DSOdometerCounter* counter_;
  QLabel* unit_;
  QLabel* share_;
  LumenSegmentRowList* rows_;
  DSPillButton* galleryButton_;
  DSPillButton* reviewButton_;
  DSBorderBeamOverlay* beam_;
};
