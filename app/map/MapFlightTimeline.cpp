/*
 * Computes the fly-in from numbers alone, with no state kept between calls. ladder() picks the
 * altitudes to draw, altitudeAt() moves the camera through them, and stillOpacity() blends
 * neighbouring stills around the camera. sampleAt() combines these with the globe, star, flash and
 * name layers for one moment; flight() tabulates it over the whole flight, and at() reads that
 * table by time.
 */
#include "MapFlightTimeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MapFlightTimeline {

namespace {
// Must stay in descending order, as ladder() copies the steps without sorting.
constexpr double kSteps[] = {8'000'000, 3'000'000, 1'000'000, 300'000, 80'000, 20'000, 5'000};
const double kTopLog = std::log(kTopAltitude);

// NaN needs its own case, since std::clamp would hand it back unchanged.
double clamp01(double x) { return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0); }
double lerp(double a, double b, double f) { return a + (b - a) * f; }
}  // namespace

// Expects 0 to 1 and does not clamp: 0.5 gives 0.5, but 2 gives -4.
double smoothstep(double x) { return x * x * (3 - 2 * x); }

double clampedFinalAltitude(double finalAltitude) {
  if (std::isnan(finalAltitude)) return kLowestFinal;
  return std::clamp(finalAltitude, kLowestFinal, kHighestFinal);
}

std::vector<double> ladder(double finalAltitude) {
  const double c = clampedFinalAltitude(finalAltitude);
  std::vector<double> rungs;
  for (double step : kSteps) {
    if (step > 1.15 * c) rungs.push_back(step);
  }
  // The final altitude has to come last, because the snapshot service takes back() as the flight's
  // end. A 5,000 m flight drops the 5,000 step (the bound is 5,750) and ends 20,000, 4,600, 5,000.
  rungs.push_back(0.92 * c);
  rungs.push_back(c);
  return rungs;
}

// 39.90416 and 39.90424 both become 399042.0, so they are one place. Clamping comes before the
// integer cast, which could not take infinity.
QString signature(double latitude, double longitude, double finalAltitude) {
  // std::round rounds halves away from zero.
  const auto part = [](double degrees) { return QString::number(std::round(degrees * 10'000), 'f', 1); };
  return part(latitude) + QLatin1Char('_') + part(longitude) + QLatin1Char('_') +
         QString::number(qint64(clampedFinalAltitude(finalAltitude)));
}

double altitudeAt(double progress, double finalAltitude) {
  const double s = smoothstep(clamp01((progress - 0.3) / 0.66));
  // The ends exactly: the last still shows only at exactly its own altitude.
  if (s <= 0) return kTopAltitude;
  if (s >= 1) return clampedFinalAltitude(finalAltitude);
  // Interpolating the logarithm makes the descent look even at each height: half way down to 800 m
  // the camera is at 80,000 m, the geometric mean.
  return std::exp(kTopLog + s * (std::log(clampedFinalAltitude(finalAltitude)) - kTopLog));
}

// Takes the list by value because it sorts it.
std::optional<double> stillOpacity(double h, std::vector<double> altitudes, double A, bool cutOff) {
  std::sort(altitudes.begin(), altitudes.end(), std::greater<>());
  const auto self = std::find_if(altitudes.begin(), altitudes.end(), [h](double a) { return std::fabs(a - h) < 0.5; });
  if (self == altitudes.end()) return std::nullopt;
  if (h <= A) {
    // Below the camera only the lowest still that still covers the view shows.
    const auto covering = std::find_if(altitudes.rbegin(), altitudes.rend(), [A](double a) { return a >= A; });
    if (covering != altitudes.rend() && *covering == h) return 1.0;
    return std::nullopt;
  }
  const auto next = std::next(self);
  if (next == altitudes.end() || *next <= A || h - *next <= 1) return 1.0;
  // Once the camera drops below the next still, this one fades over 18 % of the gap between them.
  // For 8,000,000 and 3,000,000 the fade spans 900,000 m, so at 2,550,000 the opacity is 0.5. The
  // test above keeps the gap from being zero here.
  const double u = clamp01((*next - A) / ((h - *next) * 0.18));
  const double opacity = 1 - smoothstep(u);
  if (cutOff && opacity <= 0.001) return std::nullopt;
  return opacity;
}

Sample sampleAt(double t, const std::vector<double>& altitudes, double finalAltitude) {
  Sample s;
  s.globeScale = 1.02 * std::pow(5.196078431372548, smoothstep(std::min(t / 0.3, 1.0)));
  // master holds the stills back until the globe starts to dissolve; with three or fewer it stays
  // 0 and they are not shown at all.
  double veil = 1, master = 0;
  if (altitudes.size() > 3 && t >= 0.28) {
    veil = std::max(1 - (t - 0.28) / 0.16, 0.0);
    master = t <= 0.92 ? 1 : std::max(1 - (t - 0.92) / 0.08, 0.0);
  } else if (t >= 0.55) {
    veil = std::max(1 - (t - 0.55) / 0.2, 0.0);
  }
  s.globeOpacity = s.blackOpacity = veil;
  const double A = altitudeAt(t, finalAltitude);
  for (double h : altitudes) {
    s.stillScale[h] = std::max(h / A, 0.2);
    // Hidden stills are stored as 0 instead of being left out, so that samples made from one
    // ladder share the same keys.
    s.stillOpacity[h] = master * stillOpacity(h, altitudes, A, false).value_or(0);
  }
  s.starOpacity = 0.42 * (1 - std::min(1.25 * t, 1.0));
  s.flashOpacity = 0.08 * std::sin(std::numbers::pi * clamp01((t - 0.86) / 0.14));
  s.countryOpacity = t < 0.08 ? 1 : std::max(1 - (t - 0.08) / 0.16, 0.0);
  return s;
}

std::vector<Sample> flight(const std::vector<double>& altitudes, double finalAltitude) {
  std::vector<Sample> samples;
  samples.reserve(kSamples);
  // Dividing by 60 puts the first sample at exactly 0 and the last at exactly 1.
  for (int k = 0; k < kSamples; ++k) samples.push_back(sampleAt(k / double(kSamples - 1), altitudes, finalAltitude));
  return samples;
}

Sample at(const std::vector<Sample>& flight, double seconds) {
  if (flight.empty()) return {};
  // 0.7 s is 0.209 of the flight, position 12.54: samples 12 and 13 mixed at 0.54.
  const double position = clamp01(seconds / kDuration) * double(flight.size() - 1);
  const size_t i = std::min(size_t(position), flight.size() - 1);
  if (i + 1 >= flight.size()) return flight.back();
  const double f = position - double(i);
  const Sample& a = flight[i];
  const Sample& b = flight[i + 1];
  Sample s;
  s.globeScale = lerp(a.globeScale, b.globeScale, f);
  s.globeOpacity = lerp(a.globeOpacity, b.globeOpacity, f);
  s.blackOpacity = lerp(a.blackOpacity, b.blackOpacity, f);
  s.starOpacity = lerp(a.starOpacity, b.starOpacity, f);
  s.flashOpacity = lerp(a.flashOpacity, b.flashOpacity, f);
  s.countryOpacity = lerp(a.countryOpacity, b.countryOpacity, f);
  // at() throws on a missing key, so neighbouring samples must come from the same altitudes.
  for (const auto& [h, o] : a.stillOpacity) s.stillOpacity[h] = lerp(o, b.stillOpacity.at(h), f);
  for (const auto& [h, k] : a.stillScale) s.stillScale[h] = lerp(k, b.stillScale.at(h), f);
  return s;
}

// The bounds are exclusive, and NaN fails every comparison and so gives no country.
std::optional<CountryAnchor> countryAnchor(double latitude, double longitude) {
  if (latitude < -33 && longitude > 165) return CountryAnchor{QStringLiteral("新西兰"), -41, 172.5};
  if (latitude < -10 && longitude > 110 && longitude < 160) return CountryAnchor{QStringLiteral("澳大利亚"), -25, 134};
  if (latitude > 30 && latitude < 46.5 && longitude > 128 && longitude < 147)
    return CountryAnchor{QStringLiteral("日本"), 37, 138};
  if (latitude > 18 && latitude < 54 && longitude > 73 && longitude < 135)
    return CountryAnchor{QStringLiteral("中国"), 35, 103};
  return std::nullopt;
}

}  // namespace MapFlightTimeline
