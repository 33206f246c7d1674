/*
 * Stacks a header, a rounded panel and, if there is one, a footer note. The panel starts empty,
 * and callers add their rows through body().
 */
#include "SettingsFormSection.h"

#include "OnboardingPageParts.h"
#include "OnboardingPanel.h"

#include "design/DS.h"
#include "design/ToneLabel.h"

#include <QVBoxLayout>

SettingsFormSection::SettingsFormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  ToneLabel* title = OnboardingPageParts::text(header, 11.5, QFont::DemiBold, DS::System::secondaryLabel, false);
  title->setContentsMargins(4, 0, 0, 0);
  column->addWidget(title);
  auto* panel = new OnboardingPanel(10, DS::Color::cardFill, DS::Color::hairline, 0.75);
  // Installed on the panel, so widgets in rows added later become the panel's children and are
  // drawn on it.
  body_ = new QVBoxLayout(panel);
  body_->setContentsMargins(14, 10, 14, 10);
  body_->setSpacing(8);
  column->addWidget(panel);
  // An empty footer adds no label, which avoids a stray 6 px gap below the panel.
  if (!footer.isEmpty()) {
    ToneLabel* note = OnboardingPageParts::text(footer, 10.5, QFont::Normal, DS::System::secondaryLabel);
    note->setContentsMargins(4, 0, 4, 0);
    column->addWidget(note);
  }
}
