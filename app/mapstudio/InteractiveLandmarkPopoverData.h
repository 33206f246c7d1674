#pragma once

#include <QPointF>
#include <QString>

#include <optional>

// The popover open over a stop pin or a landmark of the poster.
struct InteractiveLandmarkPopoverData {
  QString id;  // the landmark's or the pin's id
  QString title;
  QString subtitle;
  QString aiMemoryLine;
  QString badge;
  std::optional<QString> photoPath;  // none for a landmark chip
  QPointF screenPoint;               // in poster canvas points; the walking figure goes there

  bool operator==(const InteractiveLandmarkPopoverData&) const = default;
};
