#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

#include <optional>

// A label that shows its whole text where it fits and cuts it with "…" at the width it
// actually gets, again at every resize: on one line (in the middle, at the end, …), or
// wrapped onto at most a given number of lines, the last one cut at its end. It asks for its
// whole text's width and can be narrowed to a little more than the ellipsis. Screen readers
// get the whole text.
class DSElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit DSElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }
  bool isElided() const;
  // Wraps onto up to `lines` lines (1: one line, cut by the mode).
  void setMaximumLines(int lines);
  int maximumLines() const { return maximumLines_; }
  // The text's colour as a design colour, resolved again when the appearance changes.
  void setTone(const DynamicColor& color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maximumLines_ > 1; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  // The lines the text takes at `width`: at most maximumLines_, the last one cut when more follow.
  QStringList linesAt(int width) const;

  Qt::TextElideMode mode_;
  QString fullText_;
  int maximumLines_ = 1;
  std::optional<DynamicColor> tone_;
};
