#pragma once

#include <QAbstractButton>

class DSSpringValue;

// One control of the duplicates page's mode row: a segment of the mode switch (its symbol, its
// title and, once there is one, its count on a small capsule; the current one on a card-coloured
// capsule in the accent colour), or the hint that leads to the folder pairs. Each is a button
// of its own for assistive technologies, acting on release. The current look of a segment
// springs between its two states.
class DuplicatesSubModeButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { segment, hint };

  DuplicatesSubModeButton(Kind kind, QString symbol, QWidget* parent = nullptr);

  // The segment's title and count, or the hint's whole text (its count is part of it).
  void setContent(const QString& title, qint64 count);
  // How current the segment is, 0 to 1; animated with the mode switch's spring.
  void setCurrent(bool current, bool animated);
  bool isCurrent() const { return current_; }
  qreal currentAmount() const;
  qint64 count() const { return count_; }
  const QString& title() const { return title_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintSegment(QPainter& p, bool dark);
  void paintHint(QPainter& p, bool dark);

  Kind kind_;
  QString symbol_;
  QString title_;
  qint64 count_ = 0;
  bool current_ = false;
  DSSpringValue* amount_;
};
