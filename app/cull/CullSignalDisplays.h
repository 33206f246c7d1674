#pragma once

#include "CullAIVerdict.h"
#include "CullPhoto.h"

#include "design/DynamicColor.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

// The desktop's named colours the cull views use beside the design tokens.
namespace cullcolor {
DynamicColor green();
DynamicColor red();
DynamicColor orange();
DynamicColor blue();
DynamicColor yellow();
DynamicColor purple();
DynamicColor gray();
// The system's quaternary label colour: placeholders of photos and covers.
DynamicColor quaternaryLabel();
// A colour label's named colour: the five ids, any other non-empty id orange.
DynamicColor label(const QString& id);
}  // namespace cullcolor

// What the technical analysis said about one photo, drawn small: the verdict chip, the signal
// bars, the signal chips and the reason chips. Stateless; they only read the photo.
namespace cullsignals {

// A signal value clamped to 0…1; a missing one counts as 0.
double clamped(std::optional<double> value);
// The value times 100 with no decimals: 0.6999 reads 70.
QString percentText(std::optional<double> value);
// Green from 0.7, orange from 0.45, red below.
DynamicColor generalColor(double value);
// Red up to 0.2, orange below 0.55, green from 0.55.
DynamicColor eyeColor(double value);

struct BarRow {
  QString title;
  std::optional<double> value;
  DynamicColor color;  // the secondary colour at 0.35 when the value is missing
};
struct Bars {
  QString placeholder;   // the one text shown without metrics, else empty
  std::vector<BarRow> rows;
  bool faceNote = false;  // the eye line gives way to the note that no face was found
};
Bars bars(const CullPhoto& photo);
inline const QString kFaceNote = QStringLiteral("未检测到人脸，眼睛信号不参与判断");

struct ChipItem {
  QString label;
  double value;
};
// None without metrics (the strip then reads "未复核"); at most 锐, 眼, 曝.
std::optional<std::vector<ChipItem>> chips(const CullPhoto& photo);
// The first two reasons.
QStringList shownReasons(const QStringList& reasons);

// Widths and heights of the drawn forms.
qreal verdictChipWidth(CullAIVerdict verdict, bool compact);
qreal barsHeight(const CullPhoto& photo);

// Each draws with its left edge at x, centred on y (chips) or in a rectangle (bars).
qreal paintVerdictChip(QPainter& p, qreal x, qreal centreY, CullAIVerdict verdict, bool compact, bool dark);
void paintBars(QPainter& p, const QRectF& rect, const CullPhoto& photo, bool dark);
// On the dark strip of a compare pane.
qreal paintChips(QPainter& p, qreal x, qreal centreY, const CullPhoto& photo, bool dark);
qreal paintReasons(QPainter& p, qreal x, qreal centreY, const QStringList& reasons, bool dark);

}  // namespace cullsignals
