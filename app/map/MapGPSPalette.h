#pragma once

#include "design/DynamicColor.h"

#include <QColor>

// The GPS studio's own colours beside the design tokens: the map cards' roles (the slider's
// "前"/"后" dots match the anchors), the thumbnails' placeholder, and the plain text colour at
// an opacity (the platform's primary colour under a wash).
namespace MapGPSPalette {
inline const QColor target = QColor::fromRgbF(0.93f, 0.44f, 0.16f);
inline const QColor previous = QColor::fromRgbF(0.14f, 0.65f, 0.48f);
inline const QColor next = QColor::fromRgbF(0.20f, 0.48f, 0.85f);
inline const QColor placeholder = QColor::fromRgbF(0.94f, 0.915f, 0.875f);
// The uncertainty circle and the studio's accent wash on the map.
inline const QColor circle = QColor::fromRgbF(0.945f, 0.545f, 0.245f);

constexpr DynamicColor primary(float alpha) { return DynamicColor{{1, 1, 1, alpha}, {0, 0, 0, alpha}}; }
}  // namespace MapGPSPalette
