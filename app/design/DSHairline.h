#pragma once

#include <QWidget>

// A one-pixel rule between a header and what it heads, in the hairline token. (A plain QFrame
// line takes the text colour: a hard black rule in light mode, a white one in dark.)
class DSHairline : public QWidget {
  Q_OBJECT
 public:
  explicit DSHairline(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
