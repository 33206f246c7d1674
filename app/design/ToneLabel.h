#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

// A label whose text colour is a design colour, re-resolved when the appearance changes.
class ToneLabel : public QLabel {
  Q_OBJECT
 public:
  ToneLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);
  void setTone(const DynamicColor& color);
  // One line cut with an ellipsis where it does not fit; the label then asks for no width of
  // its own. Qt::ElideNone (the default) shows the text whole.
  void setElideMode(Qt::TextElideMode mode);
  Qt::TextElideMode elideMode() const { return elide_; }
  // The text as painted now.
  QString shownText() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTone();
  DynamicColor color_;
  Qt::TextElideMode elide_ = Qt::ElideNone;
};
