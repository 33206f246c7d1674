/*
 * Turns a photo's raw values into display text and its measured signals into one verdict. The text
 * methods cover missing values with a placeholder or a minimum. aiVerdict() weighs eyes first,
 * then sharpness and exposure, then the best-candidate mark and the score.
 */
#include "CullPhoto.h"

#include <algorithm>

namespace {

constexpr double kEyeWeakAtOrBelow = 0.2;
constexpr double kEyeDoubtBelow = 0.55;
constexpr double kSignalWeakBelow = 0.3;
constexpr double kScoreRejectBelow = 48;

}  // namespace

QString CullPhoto::pixelText() const {
  if (width < 1 || height < 1) return QStringLiteral("—");
  return QStringLiteral("%1 × %2").arg(width).arg(height);
}

QString CullPhoto::fileSizeText() const {
  // Megabytes however large: a cull never counts in gigabytes.
  constexpr double kMiB = 1048576.0;
  const double size = static_cast<double>(fileSize);
  // 0 bytes shows as 1 KB, and one byte under the limit as 1024 KB.
  if (size < kMiB) return QString::asprintf("%.0f KB", std::max(size / 1024.0, 1.0));
  return QString::asprintf("%.1f MB", size / kMiB);
}

QString CullPhoto::captureText() const {
  if (captureTime.isEmpty()) return QStringLiteral("未知时间");
  const QStringList parts = captureTime.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 2) return captureTime;
  QString date = parts[0];
  // Only the date part has its colons replaced; the time keeps them.
  return date.replace(QLatin1Char(':'), QLatin1Char('-')) + QLatin1Char(' ') + parts[1];
}

CullAIVerdict CullPhoto::aiVerdict() const {
  const bool best = isBestCandidate.value_or(false);
  // Without metrics a low score alone never rejects.
  if (!analysisMetrics) return analysisScore && best ? CullAIVerdict::select : CullAIVerdict::unanalyzed;
  const CullAnalysisMetrics& m = *analysisMetrics;
  bool weak = false;
  if (m.hasFace.value_or(false) && m.eyeOpenScore) {
    if (*m.eyeOpenScore <= kEyeWeakAtOrBelow) {
      weak = true;
    } else if (*m.eyeOpenScore < kEyeDoubtBelow) {
      // Doubtful eyes, above 0.2 and below 0.55, settle the verdict before sharpness or exposure
      // is looked at.
      return CullAIVerdict::cantTell;
    }
  }
  if (!weak) {
    // An absent signal does not count as weak.
    weak = (m.normSharpness && *m.normSharpness < kSignalWeakBelow) ||
           (m.exposureScore && *m.exposureScore < kSignalWeakBelow);
  }
  // A weak signal contradicts the best-candidate mark, so the two together stay undecided.
  if (weak) return best ? CullAIVerdict::cantTell : CullAIVerdict::reject;
  if (best) return CullAIVerdict::select;
  if (analysisScore && *analysisScore < kScoreRejectBelow) return CullAIVerdict::reject;
  return CullAIVerdict::alternative;
}
