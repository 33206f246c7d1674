#pragma once

#include <QColor>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <array>

class DSMotionClock;

// A full-size ambient backdrop: four large soft colour blobs that drift and breathe over a
// base colour, optionally with two swaying silk ribbons under a warm tint. The colours come
// from the caller (usually taken from a photo); a change of colours blends in over 0.75 s.
class DSPhotoFluidBackdropView : public QWidget {
  Q_OBJECT
 public:
  explicit DSPhotoFluidBackdropView(bool showSilkRibbons = false, QWidget* parent = nullptr);

  // Ignored when the flags and the three blob colours are those of the last call (the base
  // colour alone does not count).
  void updateColors(const QColor& base, const QColor& c1, const QColor& c2, const QColor& c3, bool isLight,
                    bool showSilk);
  QString signature() const { return lastSignature_; }
  bool showsSilkRibbons() const { return showSilkRibbons_; }
  // The blob colours in drawing order (c1, c2, c3, c1) once the blend has finished.
  std::array<QColor, 4> blobColors() const { return to_.blobs; }
  const DSMotionClock& motion() const { return *motion_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Colors {
    QColor base;
    std::array<QColor, 4> blobs;
    qreal blobAlphaInner = 0.78;
    qreal blobAlphaMid = 0.36;
    std::array<QColor, 3> tint;
    qreal silkOpacityA = 0.32;
    qreal silkOpacityB = 0.24;
  };
  static Colors blend(const Colors& from, const Colors& to, qreal t);
  void paintScene(QPainter& p, QSizeF size, const Colors& c, qreal seconds) const;

  bool showSilkRibbons_;
  QString lastSignature_;
  Colors from_;
  Colors to_;
  qreal blendProgress_ = 1;
  QVariantAnimation blend_;
  DSMotionClock* motion_;
  QImage frame_;
};
