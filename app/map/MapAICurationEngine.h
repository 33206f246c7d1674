#pragma once

#include "MapAIDayAnalysis.h"
#include "MapAINarrativeStyle.h"
#include "MapDay.h"
#include "MapPathFacts.h"
#include "MapTripNarrative.h"

#include <QString>

// The two text builders of a day's narrative: the facts a language model is given, and the
// template narrative that stands whenever no model writes one. Pure: the same day gives the
// same texts.
namespace MapAICurationEngine {

// One line per fact, joined by line feeds.
QString enrichedPromptFacts(const MapDay& day, const MapPathFacts& memory, const MapAIDayAnalysis& analysis,
                            MapAINarrativeStyle style);
// The variant (never negative) only turns the title of a journal narrative.
MapTripNarrative synthesizeNarrative(const MapDay& day, const MapPathFacts& memory, const MapAIDayAnalysis& analysis,
                                     MapAINarrativeStyle style, qint64 variant);

}  // namespace MapAICurationEngine
