#pragma once

#include "GalleryFeedback.h"

#include "design/DynamicColor.h"

#include <QWidget>

#include <vector>

// The floating capsule that reports the outcome of a library action.
class GalleryFeedbackBanner : public QWidget {
  Q_OBJECT
 public:
  explicit GalleryFeedbackBanner(QWidget* parent = nullptr);

  void setFeedback(const GalleryFeedback& feedback);
  const GalleryFeedback& feedback() const { return feedback_; }

  static QString symbol(GalleryFeedback::Kind kind);
  static DynamicColor color(GalleryFeedback::Kind kind);

  QSize sizeHint() const override;
  // Room around the capsule for its shadow, part of the widget's size.
  static QMargins shadowMargins();
  // For fading in and out as a whole.
  void setOpacity(qreal opacity);

  // Controls the banner, floating over a page, must never cover (the review deck's date and
  // actions at the bottom): it rests above those that are shown beneath it.
  static void keepClear(QWidget& control);
  static std::vector<QWidget*> keptClear();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textRect(qreal width) const;
  GalleryFeedback feedback_;
  qreal opacity_ = 1;
};
