#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The fly-in intro as numbers: the ladder of still altitudes for a place, the camera's altitude
// along the flight, which still shows how strongly, and the state of every layer at any moment
// of the 3.35 s flight. Pure functions; the composition only draws what they say.
namespace MapFlightTimeline {

constexpr double kDuration = 3.35;  // seconds
constexpr int kSamples = 61;
constexpr double kTopAltitude = 8'000'000;
constexpr double kLowestFinal = 700;
constexpr double kHighestFinal = 25'000'000;

// The final altitude the ladder and the flight end at: at least 700 m (also for NaN), at most
// 25,000 km (also for infinity, which has no whole number of metres).
double clampedFinalAltitude(double finalAltitude);
// The altitudes of the stills, highest first: the fixed steps above 1.15 × the final altitude,
// then 0.92 × and 1 × the final altitude.
std::vector<double> ladder(double finalAltitude);
// Same place to 1/10,000 of a degree and same whole-metre final altitude: the same request.
QString signature(double latitude, double longitude, double finalAltitude);

// The camera's altitude at flight progress p (0…1): 8,000 km until 0.3, easing down to the final
// altitude at 0.96.
double altitudeAt(double progress, double finalAltitude);
// How strongly the still of altitude h shows at camera altitude A among the ladder `altitudes`
// (any order). None: not drawn. With `cutOff`, an opacity of 0.001 or less is none too.
std::optional<double> stillOpacity(double h, std::vector<double> altitudes, double A, bool cutOff = true);

struct Sample {
  double globeScale = 1.02;
  double globeOpacity = 1;
  double blackOpacity = 1;
  double starOpacity = 0.42;
  double flashOpacity = 0;
  double countryOpacity = 1;
  std::map<double, double> stillOpacity;  // by altitude
  std::map<double, double> stillScale;
};
// The layers at flight progress t (0…1) for the stills that have pictures (`altitudes`): with
// more than three of them the globe dissolves into the stills from t = 0.28, otherwise the globe
// zoom alone fades out from t = 0.55.
Sample sampleAt(double t, const std::vector<double>& altitudes, double finalAltitude);
// kSamples samples, evenly spaced over the flight.
std::vector<Sample> flight(const std::vector<double>& altitudes, double finalAltitude);
// The layers `seconds` after the flight began, linear between samples; before the start the
// first sample and after the end the last.
Sample at(const std::vector<Sample>& flight, double seconds);

// The country named over the globe and where its name is pinned, for the four regions the
// intro knows; tested in order, so Japan wins over China where they overlap.
struct CountryAnchor {
  QString name;
  double latitude = 0;
  double longitude = 0;
};
std::optional<CountryAnchor> countryAnchor(double latitude, double longitude);

double smoothstep(double x);

}  // namespace MapFlightTimeline
