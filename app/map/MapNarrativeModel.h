#pragma once

#include "MapAIDayAnalysis.h"
#include "MapAINarrativeStyle.h"
#include "MapDay.h"
#include "MapPathFacts.h"
#include "MapTripNarrative.h"

#include "core/LanguageModel.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A day narrative written by the language model, when there is one: ask, cut the answer into
// title and body, and decide whether it may stand. Whenever this gives nothing usable the
// template narrative is the narrative.
namespace MapNarrativeModel {

inline constexpr double kTemperature = 0.36;
inline constexpr double kForcedTemperature = 0.58;
inline constexpr int kMaximumTokens = 300;
// The engine label of a narrative the model wrote: a local model, whatever server runs it.
inline constexpr const char* kEngineLabel = "本地语言模型";

QString instructions(MapAINarrativeStyle style);
QString request(MapAINarrativeStyle style);
// The style's request, "\n\n事实：\n", the facts.
QString prompt(const QString& facts, MapAINarrativeStyle style);

// One call; none at once when the model is not available, and none on any failure.
QCoro::Task<std::optional<MapTripNarrative>> generate(ondevice::LanguageModel& model, QString facts,
                                                      MapAINarrativeStyle style, double temperature);
std::optional<MapTripNarrative> parse(const QString& answer);
// Too short, stock phrases, or none of the day's real places: refused. The style is not read.
bool accepts(const MapTripNarrative& narrative, const MapPathFacts& memory, MapAINarrativeStyle style);

// The narrative a day gets: the model's when it writes one that may stand, else the template's
// (a model that is off, fails, times out or answers garbage leaves nothing else behind). A
// forced regeneration asks warmer; the variant turns the template's journal title.
QCoro::Task<MapTripNarrative> narrate(ondevice::LanguageModel& model, MapDay day, MapPathFacts memory,
                                      MapAIDayAnalysis analysis, MapAINarrativeStyle style, qint64 variant, bool forced);

}  // namespace MapNarrativeModel
