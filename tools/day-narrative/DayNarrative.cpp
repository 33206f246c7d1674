// Prints what the day curation makes of one day of located photos: path facts, analysis,
// highlights and the template narrative in each style. Place names come from the offline
// gazetteer in this process; no service and no model are needed.

#include "map/MapAICurationEngine.h"
#include "map/MapAIDayAnalysis.h"
#include "map/MapDayBuilder.h"
#include "map/MapPathFacts.h"
#include "map/MapPhotosPayload.h"
#include "map/MapPlaceClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

// Shared by line() and main(), so the report passes through one buffer and keeps its order. Errors
// go to standard error and stay out of a redirected report.
QTextStream out(stdout);

void line(const QString& label, const QString& value) { out << "  " << label << "：" << value << "\n"; }

}  // namespace

// Loads the photos, picks one day, names its stops, then prints the facts, the analysis and the
// narratives. Returns 2 for wrong arguments and 1 when the file cannot be opened or decoded or
// holds no matching day.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  // Taken out before the arguments are counted, so the flag can stand anywhere and is not mistaken
  // for the day.
  const bool prompt = args.removeAll(QStringLiteral("--prompt")) > 0;
  if (args.isEmpty() || args.size() > 2) {
    QTextStream(stderr) << "usage: day-narrative <photos.json> [yyyy-MM-dd] [--prompt]\n";
    return 2;
  }
  QFile file(args[0]);
  if (!file.open(QIODevice::ReadOnly)) {
    QTextStream(stderr) << "cannot read " << args[0] << "\n";
    return 1;
  }
  QString error;
  const auto payload = json::decode<MapPhotosPayload>(file.readAll(), json::Keys::Wire, &error);
  if (!payload) {
    QTextStream(stderr) << args[0] << ": " << error << "\n";
    return 1;
  }
  const std::vector<MapDay> days = MapDayBuilder::days(payload->photos);
  // Without a day argument the condition holds for the first element, so the first day is taken. A
  // file without days ends in the error below either way.
  const auto found = std::find_if(days.begin(), days.end(), [&](const MapDay& d) { return args.size() < 2 || d.id == args[1]; });
  if (found == days.end()) {
    QTextStream(stderr) << "no such day; the file holds:";
    for (const MapDay& d : days) QTextStream(stderr) << " " << d.id;
    QTextStream(stderr) << "\n";
    return 1;
  }
  // A reference into days, which therefore has to stay unchanged until the end.
  const MapDay& day = *found;

  std::vector<std::optional<QString>> places;
  for (const MapDayStop& stop : day.stops) {
    const auto placemark = MapPlaceClient::geocodeNow(stop.center.latitude, stop.center.longitude);
    // Adds an entry even when a stop has no name, so that places[i] belongs to day.stops[i].
    places.push_back(placemark ? MapPlaceClient::label(*placemark) : std::nullopt);
  }
  // Stays empty: this tool has no picture tags to give, and both calls below are handed the same
  // empty list.
  const std::vector<QStringList> tags;
  const MapPathFacts facts = MapPathFacts::make(day, std::nullopt, places, tags);
  const MapAIDayAnalysis analysis = MapAIDayAnalysis::analyze(day, facts, places, tags);

  out << facts.headline << "\n" << facts.subline << "\n\n事实\n";
  line(QStringLiteral("日期"), facts.dateLabel + QStringLiteral(" ") + facts.weekday);
  line(QStringLiteral("时间"), facts.startTime + QStringLiteral("–") + facts.endTime + QStringLiteral("（") +
                                  facts.spanText + QStringLiteral("）· ") + QString::number(facts.photoCount) +
                                  QStringLiteral(" 张"));
  line(QStringLiteral("路线"), facts.shape + QStringLiteral(" · ") + facts.shapeDetail);
  line(QStringLiteral("地点"), facts.place);
  QStringList bursts;
  // A star marks the densest burst here and a key waypoint further down.
  for (const MapPathBurst& b : facts.bursts) {
    bursts << b.timeRange + QStringLiteral(" ") + QString::number(b.count) + QStringLiteral(" 张") +
                  (b.isDensest ? QStringLiteral("★") : QString());
  }
  line(QStringLiteral("拍摄段"), bursts.join(QStringLiteral("，")));
  if (facts.longestGapText) line(QStringLiteral("最长间歇"), *facts.longestGapText);
  for (const MapPathWaypoint& w : facts.waypoints) {
    line(w.isKey ? QStringLiteral("途经★") : QStringLiteral("途经"),
         w.place + QStringLiteral("（") + w.timeRange + QStringLiteral("，") + QString::number(w.count) +
             QStringLiteral(" 张，停留 ") + MapPathFacts::durationText(w.dwellSeconds) + QStringLiteral("）"));
  }
  line(QStringLiteral("光影"), analysis.light.summaryHeadline());
  QStringList themes;
  for (const MapAIVisionTheme& t : analysis.visionThemes) themes << t.tag + QStringLiteral("×") + QString::number(t.weight);
  line(QStringLiteral("主题"), themes.join(QStringLiteral("、")));
  QStringList cameras;
  for (const auto& [name, count] : analysis.cameras) cameras << name + QStringLiteral("×") + QString::number(count);
  line(QStringLiteral("相机"), cameras.join(QStringLiteral("、")));
  line(QStringLiteral("节奏"), analysis.rhythmLine);
  // The place is appended only when the highlight has one, since an empty optional must not be
  // dereferenced.
  for (const MapAIHighlight& h : analysis.highlights) {
    line(QStringLiteral("高光"), h.photo.timeLabel() + QStringLiteral(" ") + h.photo.fileName + QStringLiteral(" · ") +
                                    h.reason + (h.placeLabel ? QStringLiteral(" · ") + *h.placeLabel : QString()));
  }
  // The same day, facts and analysis go into each style, so the printed texts can be compared
  // style against style.
  for (const MapAINarrativeStyle style : MapNarrativeStyle::kAll) {
    const MapTripNarrative n = MapAICurationEngine::synthesizeNarrative(day, facts, analysis, style, 0);
    out << "\n" << MapNarrativeStyle::title(style) << "（" << n.engineLabel.value_or(QString()) << "）\n"
        << n.title << "\n" << n.body << "\n";
    // Only prints the facts for a prompt, below the narrative of the same style; the narrative
    // above does not depend on the flag.
    if (prompt) out << "\n" << MapAICurationEngine::enrichedPromptFacts(day, facts, analysis, style) << "\n";
  }
  return 0;
}
