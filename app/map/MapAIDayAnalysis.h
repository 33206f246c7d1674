#pragma once

#include "MapDay.h"
#include "MapLightPeriod.h"
#include "MapPathFacts.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// One highlight photo of a day, with why it was chosen and where.
struct MapAIHighlight {
  MapPhotoPoint photo;
  QString reason;
  std::optional<QString> placeLabel;  // at most 10 characters
  double score = 0;

  const QString& id() const { return photo.filePath; }
};

// One recurring scene theme of a day.
struct MapAIVisionTheme {
  QString tag;
  qint64 weight = 0;
  MapPhotoPoint samplePhoto;
};

// The analysis of one day: light, highlights, themes, cameras and the shooting rhythm. The
// same inputs always give the same analysis.
struct MapAIDayAnalysis {
  MapLightBreakdown light;
  std::vector<MapAIHighlight> highlights;      // at most 4, in capture order
  std::vector<MapAIVisionTheme> visionThemes;  // at most 7, heaviest first
  std::vector<std::pair<QString, qint64>> cameras;  // at most 3, most used first
  QString rhythmLine;

  // stopPlaces and stopTags go by stop position and may be shorter than the stops.
  static MapAIDayAnalysis analyze(const MapDay& day, const MapPathFacts& memory,
                                  const std::vector<std::optional<QString>>& stopPlaces,
                                  const std::vector<QStringList>& stopTags);
  // Up to `limit` photos, spread over stops and moments.
  static std::vector<MapAIHighlight> pickHighlights(const MapDay& day,
                                                    const std::vector<std::optional<QString>>& stopPlaces,
                                                    const std::vector<QStringList>& stopTags, size_t limit);
};
