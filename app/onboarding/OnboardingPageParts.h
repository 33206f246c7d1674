#pragma once

#include "OnboardingGuideModel.h"

#include "design/DynamicColor.h"

#include <QFont>
#include <QString>

class QGridLayout;
class QWidget;
class ToneLabel;

// The pieces the guide's pages share: their texts, headings, the application icon and the
// message line under the scan buttons.
namespace OnboardingPageParts {

DynamicColor toneColor(OnboardingGuideModel::Tone tone);

// A text in the system font at `size`; wrapping unless told otherwise.
ToneLabel* text(const QString& text, qreal size, QFont::Weight weight, const DynamicColor& color, bool wrap = true);

// The kicker in accent, the title at 22 and the explanation under it, in a column of spacing 5.
QWidget* heading(const QString& kicker, const QString& title, const QString& explanation, qreal explanationSize);

// The program's icon at `side`, rounded at `radius`; the "photo.stack" symbol when it has none.
QWidget* appIcon(qreal side, qreal radius);

// Under the scan buttons: the folder message when one is set, else why the service is not
// ready, else nothing (none).
QWidget* messageLine(const OnboardingGuideModel& model);

// The read-only cards of a page in `columns` equal columns, `spacing` apart as seen (the cards
// keep room for their growth under the pointer).
QGridLayout* cardGrid(const QList<QWidget*>& cards, int columns, int spacing);

// Enables the button, or disables it and draws it at half opacity.
void enableOrDim(QWidget* button, bool enabled);

}  // namespace OnboardingPageParts
