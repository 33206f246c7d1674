#pragma once

#include "design/DSSurface.h"

#include <QFrame>

// A control floating over the map on the design system's glass: the surface fills the widget's
// own rect (so it sits exactly where it is placed) and its soft shadow falls outside it.
class MapGlassPanel : public QFrame {
  Q_OBJECT
 public:
  MapGlassPanel(DSSurface surface, QWidget* parent = nullptr);

  const DSSurface& surface() const { return surface_; }
  void setSurface(const DSSurface& surface);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DSSurface surface_;
};
