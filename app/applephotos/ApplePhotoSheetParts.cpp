/*
 * Builds small widgets and one style sheet for reuse across sheets. Tiles and boxes are an
 * ApplePhotoSheetSurface with a Qt layout on it; the labels and the icon are children of that
 * surface and are deleted with it, while the surface belongs to the parent passed in.
 */
#include "ApplePhotoSheetParts.h"

#include "applephotos/ApplePhotoCircleButton.h"
#include "applephotos/ApplePhotoSheetSurface.h"
#include "applephotos/ApplePhotoSymbolView.h"

#include "design/DS.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ApplePhotoSheetParts {

QWidget* figureTile(const QString& caption, const QString& value, const DynamicColor& valueTint, const QString& sub,
                    qreal valueSize, QWidget* parent) {
  auto* tile = new ApplePhotoSheetSurface(DS::Color::cardFill, DS::Color::hairline, 10, 0.7, parent);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(10, 10, 10, 10);
  // The row gap follows the value's size: 16 gives 3, 15.5 gives 2.
  column->setSpacing(valueSize > 15.5 ? 3 : 2);
  column->addWidget(new ToneLabel(caption, DS::Font::system(10), DS::System::secondaryLabel, tile));
  auto* valueLabel = new ToneLabel(value, DS::Font::system(valueSize, QFont::DemiBold, DS::Font::Design::Rounded), valueTint, tile);
  // Callers get a bare QWidget*, so the object name is what findChild can reach this label by.
  valueLabel->setObjectName(QStringLiteral("value"));
  column->addWidget(valueLabel);
  // An empty text creates no label, so a lookup of "sub" then finds nothing.
  if (!sub.isEmpty()) {
    auto* subLabel = new ToneLabel(sub, DS::Font::system(9.5), DS::System::tertiaryLabel, tile);
    subLabel->setObjectName(QStringLiteral("sub"));
    column->addWidget(subLabel);
  }
  return tile;
}

QWidget* advisoryBox(const QString& symbol, const DynamicColor& tint, const QString& text, QWidget* parent) {
  auto* box = new ApplePhotoSheetSurface(tint.withOpacity(0.09), tint.withOpacity(0.24), 10, 0.75, parent);
  box->setObjectName(QStringLiteral("advisory:") + symbol);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(9);
  auto* icon = new ApplePhotoSymbolView(symbol, 13, tint, box);
  // The stretch pins the icon to the first line of a wrapped text; placed directly in the row, it
  // would be centred vertically.
  auto* iconColumn = new QVBoxLayout;
  iconColumn->setContentsMargins(0, 1, 0, 0);
  iconColumn->addWidget(icon);
  iconColumn->addStretch();
  row->addLayout(iconColumn);
  auto* label = new ToneLabel(text, DS::Font::system(11), DS::System::label.withOpacity(0.9 / 0.85), box);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return box;
}

// The colours are fixed as text at the moment of the call, so after an appearance change the style
// sheet has to be fetched and set again. HexArgb keeps their alpha.
QString linkStyleSheet() {
  return QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 2px; color: %1; }"
                        "QPushButton:disabled { color: %2; }")
      .arg(DS::Color::accent.current().name(QColor::HexArgb), DS::System::tertiaryLabel.current().name(QColor::HexArgb));
}

QWidget* closeCircle(QWidget* parent) { return new ApplePhotoCircleButton(24, 10.5, DS::Color::subtleFill, parent); }

}  // namespace ApplePhotoSheetParts
