#include "portfoliobook/PortfolioFontResolver.h"

#include "portfoliobook/BookUnits.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace PortfolioFontResolver {

namespace {

// TrueType faces first: the PDF writer can embed them as real font subsets.
const QStringList& candidates(FontFamily family) {
  static const QStringList songti{QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
  static const QStringList sans{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")};
  static const QStringList latin{QStringLiteral("Lato"), QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Noto Sans CJK SC")};
  switch (family) {
    case FontFamily::songti: return songti;
    case FontFamily::sans: return sans;
    case FontFamily::latin: return latin;
  }
  return sans;
}

QString firstInstalled(const QStringList& names) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& name : names) {
    if (installed.contains(name, Qt::CaseInsensitive)) return name;
  }
  return names.last();
}

struct Resolved {
  QString songti;
  QString sans;
  QString latin;
  QString fallback;
};

const Resolved& resolved() {
  static const Resolved value{firstInstalled(candidates(FontFamily::songti)),
                              firstInstalled(candidates(FontFamily::sans)),
                              firstInstalled(candidates(FontFamily::latin)),
                              firstInstalled({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")})};
  return value;
}

QFont makeFont(const QString& familyName, int weight, double sizePT, double trackingPT) {
  QFont f(familyName);
  f.setPointSizeF(std::max(sizePT, 0.01));
  f.setWeight(weight >= 600 ? QFont::DemiBold : QFont::Normal);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  if (trackingPT != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, trackingPT / std::max(sizePT, 0.000001));
  return f;
}

// A device of 72 dots per inch: point sizes measure in points.
const QPaintDevice* pointDevice() {
  thread_local QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835);  // 72.009 dpi; Qt rounds the resolution to whole dots per inch
    image.setDotsPerMeterY(2835);
    return image;
  }();
  return &device;
}

// The UTF-16 offsets of the character boundaries, 0 and the length included.
std::vector<qsizetype> characterBoundaries(const QString& text) {
  std::vector<qsizetype> offsets{0};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() > 0) offsets.push_back(finder.position());
  if (offsets.back() != text.size()) offsets.push_back(text.size());
  return offsets;
}

}  // namespace

QString postScriptName(FontFamily family, int weight) {
  switch (family) {
    case FontFamily::songti: return QStringLiteral("STSongti-SC-Regular");
    case FontFamily::sans:
      return weight >= 600 ? QStringLiteral("PingFangSC-Semibold") : QStringLiteral("PingFangSC-Regular");
    case FontFamily::latin: return QStringLiteral("AvenirNext-Regular");
  }
  return {};
}

QString fallbackName() { return QStringLiteral("STHeiti"); }

QString installedFamily(FontFamily family) {
  switch (family) {
    case FontFamily::songti: return resolved().songti;
    case FontFamily::sans: return resolved().sans;
    case FontFamily::latin: return resolved().latin;
  }
  return resolved().sans;
}

QString installedFallbackFamily() { return resolved().fallback; }

QFont font(FontFamily family, int weight, double sizePT, double trackingPT) {
  // Only the sans face has a semibold cut in the book's design.
  return makeFont(installedFamily(family), family == FontFamily::sans ? weight : 400, sizePT, trackingPT);
}

QFont fallbackFont(int weight, double sizePT, double trackingPT) {
  return makeFont(installedFallbackFamily(), weight, sizePT, trackingPT);
}

QString cssStack(FontFamily family) {
  switch (family) {
    case FontFamily::songti:
      return QStringLiteral("'Songti SC', 'STSongti-SC-Regular', 'Hiragino Mincho ProN', 'STSong', serif");
    case FontFamily::sans: return QStringLiteral("'PingFang SC', 'Hiragino Sans GB', 'STHeiti', sans-serif");
    case FontFamily::latin: return QStringLiteral("'Avenir Next', 'Helvetica Neue', sans-serif");
  }
  return {};
}

int characterCount(const QString& text) {
  if (text.isEmpty()) return 0;
  int count = 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

double measureWidth(const QString& text, const QFont& font, double trackingPT) {
  if (text.isEmpty()) return 0;
  // The run's letter spacing of tracking / size is added per character here: Qt's metrics leave
  // it out, and it keeps only 1/64 of a point of it.
  QFont plain = font;
  plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const QFontMetricsF metrics(plain, pointDevice());
  const double spacing = trackingPT == 0 ? 0 : trackingPT / std::max(font.pointSizeF(), 0.000001);
  return metrics.horizontalAdvance(text) + characterCount(text) * (spacing + trackingPT);
}

QStringList wrapText(const QString& text, FontFamily family, int weight, double sizePT, double trackingPT,
                     double widthMM) {
  QStringList lines;
  if (text.isEmpty()) return lines;
  const QFont f = font(family, weight, sizePT, trackingPT);
  const double w = mmToPt(widthMM);
  const std::vector<qsizetype> at = characterBoundaries(text);
  const int n = static_cast<int>(at.size()) - 1;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  int start = 0;
  while (start < n) {
    // The typesetter's suggestion: the longest run from start that fits, ended at a break
    // opportunity when it has one.
    QTextLayout layout(text.mid(at[static_cast<size_t>(start)]), f, const_cast<QPaintDevice*>(pointDevice()));
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qsizetype suggested = 0;
    if (line.isValid()) {
      line.setLineWidth(std::max(w, 0.0));
      suggested = line.textLength();
    }
    layout.endLayout();
    const qsizetype limit = at[static_cast<size_t>(start)] + suggested;
    int end = start;
    while (end < n && at[static_cast<size_t>(end) + 1] <= limit) ++end;
    if (end == start) end = start + 1;
    auto piece = [&](int to) {
      return text.mid(at[static_cast<size_t>(start)], at[static_cast<size_t>(to)] - at[static_cast<size_t>(start)]);
    };
    QString current = piece(end);
    while (end > start + 1 && measureWidth(current, f, trackingPT) > w + 0.5) {
      --end;
      current = piece(end);
    }
    lines << current;
    start = end;
  }
  return lines;
}

}  // namespace PortfolioFontResolver
