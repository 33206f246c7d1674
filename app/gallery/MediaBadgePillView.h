#pragma once

#include <QWidget>

#include <optional>

class QLabel;

// The small dark pill that names a video's length or a live photo over a picture. Hidden
// until it is given a text; clicks go through it to the view beneath.
class MediaBadgePillView : public QWidget {
  Q_OBJECT
 public:
  explicit MediaBadgePillView(QWidget* parent = nullptr);

  // A non-empty text shows the pill with that text and the tool tip (the text itself when
  // none is given); anything else empties and hides it.
  void apply(const std::optional<QString>& text, const std::optional<QString>& toolTip = std::nullopt);
  QLabel& label() const { return *label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
};
