/*
 * Measures and paints a card with the camera name, a wrapped lens name, value tiles and a bias
 * row. heightForWidth() adds up the same line heights and gaps that paintEvent() steps through, so
 * a change to a font or gap in one must be made in the other too. Both take the lens lines from
 * lensLines() at the same inner width. Tiles and bias row depend on the EXIF data having optical
 * values, and setContent() asks for a new layout as well as a repaint.
 */
#include "CameraSpecPlaqueView.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr qreal kPadding = 12;
constexpr qreal kTileHeight = 6 + 10.8 + 2 + 13.8 + 6;
constexpr qreal kTileSpacing = 6;

QFont titleFont() { return DS::Font::system(12, QFont::DemiBold); }
QFont lensFont() { return DS::Font::system(10, QFont::Medium); }

}  // namespace

CameraSpecPlaqueView::CameraSpecPlaqueView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CameraSpecPlaqueView::setContent(QString camera, PhotoExifSummary exif) {
  if (camera == camera_ && exif == exif_) return;
  camera_ = std::move(camera);
  exif_ = std::move(exif);
  updateGeometry();
  update();
}

QList<std::pair<QString, QString>> CameraSpecPlaqueView::tiles() const {
  if (!exif_.hasOpticalSpecs()) return {};
  const QString dash = QStringLiteral("—");
  return {{QStringLiteral("焦段"), exif_.focalLength.value_or(dash)},
          {QStringLiteral("光圈"), exif_.aperture.value_or(dash)},
          {QStringLiteral("快门"), exif_.shutter.value_or(dash)},
          {QStringLiteral("感光度"), exif_.iso.value_or(dash)}};
}

std::optional<QString> CameraSpecPlaqueView::biasRow() const {
  return exif_.hasOpticalSpecs() ? exif_.exposureBias : std::nullopt;
}

// Wraps the lens name into at most two lines for the given width; without a lens model there are
// none, and the gap above them goes too.
QStringList CameraSpecPlaqueView::lensLines(qreal width) const {
  if (!exif_.lensModel) return {};
  QTextLayout layout(*exif_.lensModel, lensFont());
  layout.beginLayout();
  QStringList lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lines << exif_.lensModel->mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  if (lines.size() > 2) {
    // The pieces keep their trailing spaces, so joining them without a separator gives back the
    // text after the first line, which is then cut to fit the second.
    const QString rest = QStringList(lines.mid(1)).join(QString());
    lines = {lines[0], QFontMetricsF(lensFont()).elidedText(rest, Qt::ElideRight, width)};
  }
  return lines;
}

int CameraSpecPlaqueView::heightForWidth(int width) const {
  qreal h = kPadding + DS::Font::lineHeight(titleFont());
  const int lens = int(lensLines(width - 2 * kPadding).size());
  if (lens > 0) h += 2.5 + lens * DS::Font::lineHeight(lensFont());
  if (exif_.hasOpticalSpecs()) {
    // The gap of 10 and two tile rows take 10 + 77.2 + 6 = 93.2; a bias row adds 26 more.
    h += 10 + 2 * kTileHeight + kTileSpacing;
    if (exif_.exposureBias) h += 10 + 2 + 14;
  }
  // Rounded up only after the whole sum, so fractions of a pixel never cut the bottom padding.
  return int(std::ceil(h + kPadding));
}

void CameraSpecPlaqueView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = rect();
  const DSSurface surface = DSSurface::card(12);
  surface.paintBackground(p, card);

  const qreal inner = width() - 2 * kPadding;
  qreal y = kPadding;
  const QFont title = titleFont();
  const qreal titleLine = DS::Font::lineHeight(title);
  SymbolRegistry::paint(p, QRectF(kPadding, y + (titleLine - 12) / 2, 12, 12), QStringLiteral("camera.aperture"),
                        DS::Color::accent.current());
  p.setFont(title);
  p.setPen(DS::System::label.current());
  // The symbol is 12 wide with a gap of 6, which is the 18 taken off the text width below.
  const qreal textX = kPadding + 12 + 6;
  p.drawText(QRectF(textX, y, inner - 18, titleLine), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(camera_, Qt::ElideRight, inner - 18));
  y += titleLine;
  const QStringList lens = lensLines(inner);
  if (!lens.isEmpty()) {
    y += 2.5;
    p.setFont(lensFont());
    p.setPen(DS::System::secondaryLabel.current());
    for (const QString& line : lens) {
      const qreal lh = DS::Font::lineHeight(lensFont());
      p.drawText(QRectF(kPadding, y, inner, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += lh;
    }
  }

  const auto cells = tiles();
  if (!cells.isEmpty()) {
    y += 10;
    const qreal tileWidth = (inner - kTileSpacing) / 2;
    for (int i = 0; i < cells.size(); ++i) {
      // The index runs left to right, then down. At a width of 272 the inner width is 248 and a
      // tile 121, so tile 3 stands in the second row at x = 12 + 121 + 6 = 139.
      const QRectF tile(kPadding + (i % 2) * (tileWidth + kTileSpacing), y + (i / 2) * (kTileHeight + kTileSpacing),
                        tileWidth, kTileHeight);
      QPainterPath shape;
      shape.addRoundedRect(tile, 7, 7);
      p.fillPath(shape, DS::Color::subtleFill.current());
      p.setFont(DS::Font::system(9, QFont::Medium));
      p.setPen(DS::System::secondaryLabel.current());
      p.drawText(QRectF(tile.left() + 8, tile.top() + 6, tile.width() - 16, 10.8), Qt::AlignLeft | Qt::AlignVCenter,
                 cells[i].first);
      const QFont value = DS::Font::system(11.5, QFont::DemiBold, DS::Font::Design::Monospaced);
      p.setFont(value);
      p.setPen(DS::System::label.current());
      p.drawText(QRectF(tile.left() + 8, tile.top() + 6 + 10.8 + 2, tile.width() - 16, 13.8),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(value).elidedText(cells[i].second, Qt::ElideRight, tile.width() - 16));
    }
    y += 2 * kTileHeight + kTileSpacing;
    if (const auto bias = biasRow()) {
      y += 10 + 2;
      const QRectF row(kPadding, y, inner, 14);
      p.setFont(DS::Font::system(9.5));
      p.setPen(DS::System::secondaryLabel.current());
      p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("曝光补偿"));
      p.setFont(DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced));
      p.setPen(DS::System::label.current());
      p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, *bias);
    }
  }
  surface.paintOverlay(p, card);
}
