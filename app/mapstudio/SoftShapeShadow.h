#pragma once

#include <QImage>

// The soft shadow of a drawn shape: black, its alpha the picture's alpha blurred with sigma =
// radius / 2 (the shadows' radius convention of the design system), times `opacity`. Same size
// and pixel ratio as the picture, so it is drawn at the picture's place plus the offset.
namespace SoftShapeShadow {

QImage of(const QImage& picture, qreal radius, qreal opacity = 1);

}  // namespace SoftShapeShadow
