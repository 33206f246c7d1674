/*
 * Turns a narrative style into its raw string, its Chinese title and its symbol name, and turns a
 * raw string back into a style.
 */
#include "MapAINarrativeStyle.h"

namespace MapNarrativeStyle {

QString rawValue(MapAINarrativeStyle style) {
  switch (style) {
    case MapAINarrativeStyle::Journal: return QStringLiteral("journal");
    case MapAINarrativeStyle::Critique: return QStringLiteral("critique");
    case MapAINarrativeStyle::Social: return QStringLiteral("social");
  }
  // Reached only by a value outside the enum, which gives a null QString.
  return {};
}

std::optional<MapAINarrativeStyle> fromRawValue(const QString& raw) {
  for (MapAINarrativeStyle s : kAll) {
    // Searching through rawValue() keeps both directions in step. The match is exact, so "Journal"
    // or an empty string finds nothing.
    if (rawValue(s) == raw) return s;
  }
  return std::nullopt;
}

QString title(MapAINarrativeStyle style) {
  switch (style) {
    case MapAINarrativeStyle::Journal: return QStringLiteral("温情游记");
    case MapAINarrativeStyle::Critique: return QStringLiteral("摄影复盘");
    case MapAINarrativeStyle::Social: return QStringLiteral("社交配文");
  }
  return {};
}

QString icon(MapAINarrativeStyle style) {
  switch (style) {
    case MapAINarrativeStyle::Journal: return QStringLiteral("book.pages");
    case MapAINarrativeStyle::Critique: return QStringLiteral("camera.aperture");
    case MapAINarrativeStyle::Social: return QStringLiteral("text.quote");
  }
  return {};
}

}  // namespace MapNarrativeStyle
