#pragma once

#include "design/DynamicColor.h"

#include <QLabel>
#include <QStringList>

class QPainter;

// A text wrapped to its width over at most `maxLines` lines (0: as many as it needs), the last
// one cut with "…" when text remains; its height follows its width. The whole text stays the
// label's text for assistive technology, and its tooltip while it is cut.
class DSClampedLabel : public QLabel {
  Q_OBJECT
 public:
  DSClampedLabel(const QString& text, const QFont& font, const DynamicColor& tone, int maxLines,
                 QWidget* parent = nullptr);

  void setTone(const DynamicColor& tone);
  // Where a one-line label cuts its text: at the end (the default) or in the middle (paths).
  void setElideMode(Qt::TextElideMode mode);
  int maxLines() const { return maxLines_; }
  // The lines shown at the label's current width.
  QStringList shownLines() const { return lines(text(), font(), contentsRect().width(), maxLines_, elide_); }
  // Whether text is left out at the current width.
  bool isCut() const;

  // `text` broken into lines of at most `width` (CJK between any two characters, other text at
  // word boundaries, a word longer than the line anywhere), at most maxLines of them. One line
  // may be cut in the middle instead of at its end.
  static QStringList lines(const QString& text, const QFont& font, qreal width, int maxLines,
                           Qt::TextElideMode oneLineElide = Qt::ElideRight);
  // The height of n lines of the font.
  static qreal height(int lineCount, const QFont& font);
  // Draws the lines from topLeft down, one line height apart.
  static void paint(QPainter& painter, const QPointF& topLeft, const QStringList& lines, const QFont& font,
                    const QColor& color);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  DynamicColor tone_;
  int maxLines_;
  Qt::TextElideMode elide_ = Qt::ElideRight;
};
