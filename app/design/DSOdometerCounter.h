#pragma once

#include "design/DS.h"
#include "design/DynamicColor.h"

#include <QFont>
#include <QWidget>

class DSSpringValue;

// An integer in the locale's grouping that rolls the digits that changed: up when the
// value grows, down when it shrinks. Digits sit in equal cells, so the text keeps its width.
class DSOdometerCounter : public QWidget {
  Q_OBJECT
 public:
  // One character position, counted from the right: what it showed and what it shows.
  struct Cell {
    QChar from;  // null when the position is new
    QChar to;    // null when the position went away
    bool rolls() const { return from != to; }
  };

  explicit DSOdometerCounter(qint64 value = 0, QWidget* parent = nullptr);

  qint64 value() const { return value_; }
  void setValue(qint64 value);
  void setFont(const QFont& font);
  void setColor(const DynamicColor& color);
  // Text right after the number, e.g. "%".
  void setSuffix(const QString& suffix);
  void setMotion(const DSAnimation& motion);

  QString text() const;
  static QString format(qint64 value);
  // The positions of two texts aligned at their right ends, rightmost first.
  static QList<Cell> cells(const QString& from, const QString& to);
  bool isRolling() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  qreal textWidth(const QString& text) const;
  qreal charWidth(QChar c) const;

  qint64 value_;
  QString previous_;
  bool countsDown_ = false;
  QString suffix_;
  DynamicColor color_ = DS::Color::accent;
  DSSpringValue* roll_;
};
