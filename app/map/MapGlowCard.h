#pragma once

#include <QWidget>

class QPainter;

// The curation cards' own surface: a diagonal wash of the accent (stronger at the top leading
// corner), rounded corners and a thin accent border inside them.
class MapGlowCard : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    double topLeading;   // accent opacity at the top leading corner
    double bottomTrailing;
    double stroke;       // accent opacity of the border
    double strokeWidth;
    double radius = 20;
  };

  explicit MapGlowCard(Look look, QWidget* parent = nullptr);
  const Look& look() const { return look_; }

  static void paint(QPainter& painter, const QRectF& rect, const Look& look);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
};
