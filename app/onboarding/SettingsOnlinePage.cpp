#include "SettingsOnlinePage.h"

#include "OnboardingPageParts.h"
#include "SettingsFormSection.h"

#include "core/Settings.h"
#include "design/DS.h"
#include "design/ToneLabel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

SettingsOnlinePage::SettingsOnlinePage(Settings& settings, QWidget* parent) : QWidget(parent), model_(settings) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(16);

  ToneLabel* note = text(SettingsOnlineSources::privacyNote(), 11, QFont::Normal, DS::System::label);
  note->setObjectName(QStringLiteral("settings.online.privacy"));
  note->setContentsMargins(4, 0, 4, 0);
  page->addWidget(note);

  for (const SettingsOnlineSources::Source& source : SettingsOnlineSources::sources()) {
    auto* section = new SettingsFormSection(source.title, source.sends);
    QVBoxLayout* body = section->body();
    auto* toggle = new QCheckBox(QStringLiteral("开启") + source.title);
    toggle->setObjectName(QStringLiteral("settings.online.") + source.id);
    toggle->setFont(DS::Font::system(12, QFont::Medium));
    toggle->setChecked(model_.isOn(source.kind));
    connect(toggle, &QCheckBox::toggled, this, [this, kind = source.kind](bool on) { model_.setOn(kind, on); });
    body->addWidget(toggle);
    switches_.insert(int(source.kind), toggle);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const SettingsOnlineSources::Field& field : source.fields) {
      grid->addWidget(text(field.label, 11.5, QFont::Normal, DS::System::label, false), row, 0, Qt::AlignVCenter);
      auto* edit = new QLineEdit(model_.text(field));
      edit->setPlaceholderText(field.placeholder);
      edit->setFont(field.kind == SettingsOnlineSources::FieldKind::text
                        ? DS::Font::system(11.5)
                        : DS::Font::system(11, QFont::Normal, DS::Font::Design::Monospaced));
      edit->setClearButtonEnabled(true);
      edit->setObjectName(QStringLiteral("settings.online.field.") + field.key);
      grid->addWidget(edit, row++, 1);
      ToneLabel* problem = text(QString(), 10.5, QFont::Normal, DS::Color::danger);
      problem->setVisible(false);
      grid->addWidget(problem, row++, 1);
      fields_.insert(field.key, edit);
      problems_.insert(field.key, problem);
      connect(edit, &QLineEdit::editingFinished, this, [this, field, edit, problem] {
        const std::optional<QString> why = model_.setText(field, edit->text());
        problem->setText(why.value_or(QString()));
        problem->setVisible(why.has_value());
      });
    }
    body->addLayout(grid);
    ToneLabel* status = text(QString(), 10.5, QFont::Normal, DS::System::secondaryLabel);
    status->setObjectName(QStringLiteral("settings.online.status.") + source.id);
    body->addWidget(status);
    statuses_.insert(int(source.kind), status);
    page->addWidget(section);
  }
  page->addStretch(1);
  refreshStatuses();
  // Whoever changes a source (this page, another window), the lines follow.
  connect(&settings, &Settings::changed, this, &SettingsOnlinePage::refreshStatuses);
}

void SettingsOnlinePage::refreshStatuses() {
  for (const SettingsOnlineSources::Source& source : SettingsOnlineSources::sources()) {
    ToneLabel* status = statuses_.value(int(source.kind));
    if (!status) continue;
    status->setText(model_.status(source));
    status->setTone(model_.needsAddress(source) ? DS::Color::accent : DS::System::secondaryLabel);
    if (QCheckBox* toggle = switches_.value(int(source.kind)); toggle && toggle->isChecked() != model_.isOn(source.kind)) {
      const QSignalBlocker quiet(toggle);
      toggle->setChecked(model_.isOn(source.kind));
    }
  }
}
