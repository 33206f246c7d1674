#pragma once

#include <QSizeF>

#include <optional>

// How large quick look's panel is in a window: the photo as large as the window allows
// under the toolbar, within 94 % of the window and at most 1220 × 900.
struct QuickLookPanelLayout {
  static constexpr qreal kToolbarHeight = 46;
  static constexpr qreal kWideToolbarAbove = 760;

  // The photo's aspect, clamped to 0.3 … 3.2; 4:3 when its size is unknown or below 1.
  static qreal aspect(std::optional<qint64> width, std::optional<qint64> height);
  static QSizeF panelSize(const QSizeF& window, std::optional<qint64> width, std::optional<qint64> height);
  static bool isWide(qreal panelWidth) { return panelWidth > kWideToolbarAbove; }
};
