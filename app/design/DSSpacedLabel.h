#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

// Plain text wrapped to its width with extra room between its lines (a paragraph's line
// spacing), in a design colour that follows the appearance. Line breaks in the text stay.
class DSSpacedLabel : public QLabel {
  Q_OBJECT
 public:
  DSSpacedLabel(const QString& text, const QFont& font, const DynamicColor& tone, qreal lineSpacing,
                QWidget* parent = nullptr);

  // The text as given (the label itself holds it marked up).
  const QString& plainText() const { return plain_; }
  void setPlainText(const QString& text);
  qreal lineSpacing() const { return spacing_; }

 private:
  void apply();

  QString plain_;
  DynamicColor tone_;
  qreal spacing_;
};
