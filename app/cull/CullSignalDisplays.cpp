/*
 * Turns a photo's analysis metrics into small painted bars and chips. bars() and chips() first
 * reduce the photo to plain rows or items with clamped values or colours, and the paint functions
 * then only lay those out, so content can be checked without a painter. Sizes come from the same
 * data as the drawing: barsHeight() counts the rows paintBars() draws, and the verdict chip is
 * measured and painted from one description. The chip painters return the width they used, which
 * lets a caller place something after them.
 */
#include "CullSignalDisplays.h"

#include "CullPainting.h"

#include "design/DS.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace cullcolor {

// The status colours borrow the verdict tints, so a signal and a verdict of the same meaning
// match, and changing a tint changes the bars and labels too.
DynamicColor green() { return cullverdict::tint(CullAIVerdict::select); }
DynamicColor red() { return cullverdict::tint(CullAIVerdict::reject); }
DynamicColor orange() { return cullverdict::tint(CullAIVerdict::cantTell); }
DynamicColor blue() { return cullverdict::tint(CullAIVerdict::alternative); }
DynamicColor gray() { return cullverdict::tint(CullAIVerdict::unanalyzed); }
DynamicColor yellow() { return DynamicColor({1, 0.839f, 0.039f, 1}, {1, 0.8f, 0, 1}); }
DynamicColor quaternaryLabel() { return DynamicColor({1, 1, 1, 0.1f}, {0, 0, 0, 0.1f}); }
DynamicColor purple() { return DynamicColor({0.749f, 0.353f, 0.949f, 1}, {0.686f, 0.322f, 0.871f, 1}); }

DynamicColor label(const QString& id) {
  if (id == QLatin1String("red")) return red();
  if (id == QLatin1String("yellow")) return yellow();
  if (id == QLatin1String("green")) return green();
  if (id == QLatin1String("blue")) return blue();
  if (id == QLatin1String("purple")) return purple();
  return orange();
}

}  // namespace cullcolor

namespace cullsignals {

namespace {

DynamicColor missingColor() { return DS::System::secondaryLabel.withOpacity(0.35); }

QColor at(const DynamicColor& color, bool dark, qreal opacity = 1) {
  QColor c = color.resolve(dark);
  // Opacity multiplies the colour's own alpha instead of replacing it: a colour at 0.5 drawn with
  // 0.1 ends at 0.05.
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

constexpr qreal kRowHeight = 12;
constexpr qreal kRowSpacing = 5;

}  // namespace

double clamped(std::optional<double> value) {
  // The finite test has to come first, because std::clamp would hand a NaN straight through to the
  // text and the bar width.
  if (!value || !std::isfinite(*value)) return 0;
  return std::clamp(*value, 0.0, 1.0);
}

QString percentText(std::optional<double> value) { return QString::asprintf("%.0f", clamped(value) * 100); }

DynamicColor generalColor(double value) {
  // Both limits belong to the better colour: exactly 0.7 is green and exactly 0.45 is orange.
  if (value >= 0.7) return cullcolor::green();
  if (value >= 0.45) return cullcolor::orange();
  return cullcolor::red();
}

DynamicColor eyeColor(double value) {
  // Eyes use a looser scale than the other signals: 0.6 is green here but orange in generalColor.
  // Exactly 0.2 is still red.
  if (value <= 0.2) return cullcolor::red();
  if (value < 0.55) return cullcolor::orange();
  return cullcolor::green();
}

Bars bars(const CullPhoto& photo) {
  Bars out;
  if (!photo.analysisMetrics) {
    // A score without metrics means an analysis ran but gave no separate signals, which reads
    // differently from a photo that has had none.
    out.placeholder = photo.analysisScore ? QStringLiteral("这次分析没有返回分信号") : QStringLiteral("还没有技术分析");
    return out;
  }
  const CullAnalysisMetrics& m = *photo.analysisMetrics;
  auto row = [](const QString& title, std::optional<double> value, bool eye) {
    DynamicColor color = missingColor();
    // The row keeps the optional value as it came, so a missing signal stays distinct from a real
    // 0, which is coloured red.
    if (value) color = eye ? eyeColor(clamped(value)) : generalColor(clamped(value));
    return BarRow{title, value, color};
  };
  out.rows.push_back(row(QStringLiteral("主体"), m.normSharpness, false));
  out.rows.push_back(row(QStringLiteral("曝光"), m.exposureScore, false));
  // An unknown hasFace counts as no face, so the eye score is shown only when a face was
  // positively reported.
  if (m.hasFace.value_or(false)) {
    out.rows.push_back(row(QStringLiteral("眼睛"), m.eyeOpenScore, true));
  } else {
    out.faceNote = true;
  }
  out.rows.push_back(row(QStringLiteral("构图"), m.compositionScore, false));
  return out;
}

std::optional<std::vector<ChipItem>> chips(const CullPhoto& photo) {
  if (!photo.analysisMetrics) return std::nullopt;
  const CullAnalysisMetrics& m = *photo.analysisMetrics;
  std::vector<ChipItem> out;
  // Missing signals are left out instead of shown as 0. The list can therefore be empty while
  // metrics exist, which is not the same as the none returned above.
  if (m.normSharpness) out.push_back({QStringLiteral("锐"), clamped(m.normSharpness)});
  if (m.hasFace.value_or(false) && m.eyeOpenScore) out.push_back({QStringLiteral("眼"), clamped(m.eyeOpenScore)});
  if (m.exposureScore) out.push_back({QStringLiteral("曝"), clamped(m.exposureScore)});
  return out;
}

QStringList shownReasons(const QStringList& reasons) { return reasons.mid(0, 2); }

namespace {

// Single source for the chip's measurements and its drawing; a size changed here reaches
// verdictChipWidth and paintVerdictChip together.
cullpaint::Chip verdictChip(CullAIVerdict verdict, bool compact, bool dark) {
  const DynamicColor tint = cullverdict::tint(verdict);
  cullpaint::Chip c;
  c.text = cullverdict::title(verdict);
  c.font = DS::Font::system(compact ? 8 : 9, QFont::DemiBold);
  c.ink = at(tint, dark);
  c.fill = at(tint, dark, 0.1);
  c.stroke = at(tint, dark, 0.25);
  c.strokeWidth = 0.6;
  c.height = compact ? 16 : 18;
  c.padding = compact ? 4 : 5;
  c.symbol = cullverdict::icon(verdict);
  c.symbolSide = compact ? 7.5 : 8;
  return c;
}

}  // namespace

qreal verdictChipWidth(CullAIVerdict verdict, bool compact) {
  // The dark flag only affects colours in verdictChip, so the fixed true does not alter the text,
  // font or padding being measured.
  return cullpaint::chipWidth(verdictChip(verdict, compact, true));
}

qreal paintVerdictChip(QPainter& p, qreal x, qreal centreY, CullAIVerdict verdict, bool compact, bool dark) {
  return cullpaint::chip(p, x, centreY, verdictChip(verdict, compact, dark));
}

qreal barsHeight(const CullPhoto& photo) {
  const Bars b = bars(photo);
  if (!b.placeholder.isEmpty()) return 12;
  const int lines = static_cast<int>(b.rows.size()) + (b.faceNote ? 1 : 0);
  // Gaps lie only between lines. With a face there are 4 rows, without one 3 rows and the note, so
  // both come to 4 * 12 + 3 * 5 = 63 and the height does not jump between photos.
  return lines * kRowHeight + (lines - 1) * kRowSpacing;
}

void paintBars(QPainter& p, const QRectF& rect, const CullPhoto& photo, bool dark) {
  const Bars b = bars(photo);
  const QColor tertiary = DS::System::tertiaryLabel.resolve(dark);
  if (!b.placeholder.isEmpty()) {
    cullpaint::text(p, QRectF(rect.left(), rect.top(), rect.width(), 12), b.placeholder, DS::Font::system(8.5), tertiary);
    return;
  }
  qreal y = rect.top();
  auto line = [&](const BarRow& row) {
    const QRectF r(rect.left(), y, rect.width(), kRowHeight);
    cullpaint::text(p, QRectF(r.left(), r.top(), 30, r.height()), row.title, DS::Font::system(9),
                    DS::System::secondaryLabel.resolve(dark));
    const QRectF value(r.right() - 24, r.top(), 24, r.height());
    // The track takes what the title and the number leave: in a rectangle 200 wide starting at 0
    // it runs from 36 to 170, so it is 134 wide. The floor of 4 keeps the width positive in a
    // narrow view.
    const QRectF track(r.left() + 36, r.center().y() - 2, std::max<qreal>(value.left() - 6 - (r.left() + 36), 4), 4);
    const QColor color = row.color.resolve(dark);
    cullpaint::capsule(p, track, at(DS::System::label, dark, 0.08 / 0.85));
    // At least 2 wide, so a zero or missing value still shows a stub: on a track of 134, 0.5 fills
    // 67 and 0 fills 2.
    const qreal fill = std::max(track.width() * clamped(row.value), 2.0);
    cullpaint::capsule(p, QRectF(track.left(), track.top(), fill, track.height()), color);
    cullpaint::text(p, value, row.value ? percentText(row.value) : QStringLiteral("—"),
                    DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced), color,
                    Qt::AlignRight | Qt::AlignVCenter);
    y += kRowHeight + kRowSpacing;
  };
  for (const BarRow& row : b.rows) {
    // The note goes just before the composition row, where the eye row would have stood. The row
    // is found by its title, so this text must stay equal to the one in bars().
    if (row.title == QStringLiteral("构图") && b.faceNote) {
      cullpaint::text(p, QRectF(rect.left(), y, rect.width(), kRowHeight), kFaceNote, DS::Font::system(8.5), tertiary);
      y += kRowHeight + kRowSpacing;
    }
    line(row);
  }
}

qreal paintChips(QPainter& p, qreal x, qreal centreY, const CullPhoto& photo, bool dark) {
  const auto items = chips(photo);
  if (!items) {
    const QFont font = DS::Font::system(8);
    cullpaint::text(p, QRectF(x, centreY - 8, 80, 16), QStringLiteral("未复核"), font, QColor(255, 255, 255, 128));
    // The placeholder returns its bare text width, without the gap of 4 that follows each chip
    // below.
    return cullpaint::textWidth(font, QStringLiteral("未复核"));
  }
  qreal cx = x;
  for (const ChipItem& item : *items) {
    const QColor color = generalColor(item.value).resolve(dark);
    cullpaint::Chip c;
    c.text = item.label + QStringLiteral("\u2009") + percentText(item.value);
    c.font = DS::Font::system(8, QFont::Medium);
    c.ink = color;
    c.fill = at(generalColor(item.value), dark, 0.12);
    c.padding = 4;
    cx += cullpaint::chip(p, cx, centreY, c) + 4;
  }
  // Includes the gap after the last chip, so the next element can start at x plus this width; with
  // no chips it is 0.
  return cx - x;
}

qreal paintReasons(QPainter& p, qreal x, qreal centreY, const QStringList& reasons, bool dark) {
  qreal cx = x;
  for (const QString& reason : shownReasons(reasons)) {
    cullpaint::Chip c;
    c.text = reason;
    c.font = DS::Font::system(8);
    c.ink = DS::System::secondaryLabel.resolve(dark);
    c.fill = at(DS::System::label, dark, 0.05 / 0.85);
    c.height = 15;
    c.padding = 4;
    cx += cullpaint::chip(p, cx, centreY, c) + 4;
  }
  // As in paintChips, the trailing gap is counted, and an empty reason list gives 0.
  return cx - x;
}

}  // namespace cullsignals
