#pragma once

#include "volumes/CardIngestRecords.h"

#include <QWidget>

#include <functional>

class DSPillButton;

// The floating prompt of a camera card that has just been mounted: its name, roughly how
// many media files it holds, and the choice to ingest it or leave it alone. It only asks.
class CardIngestMountPromptBanner : public QWidget {
  Q_OBJECT
 public:
  CardIngestMountPromptBanner(DetectedCameraCard card, std::function<void()> onOpen, std::function<void()> onDismiss,
                              QWidget* parent = nullptr);

  static QString titleText(const DetectedCameraCard& card);
  static QString subtitleText(const DetectedCameraCard& card);
  DSPillButton* openButton() const { return open_; }
  DSPillButton* dismissButton() const { return dismiss_; }
  QSize sizeHint() const override;
  // Where the title and the subtitle are drawn, beside the symbol and before the buttons.
  QRectF textRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  DetectedCameraCard card_;
  DSPillButton* open_;
  DSPillButton* dismiss_;
};
