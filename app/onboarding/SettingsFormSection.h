#pragma once

#include <QWidget>

class QVBoxLayout;

// One group of the settings window's form: a header, the rows on a rounded panel, and an
// optional footer note.
class SettingsFormSection : public QWidget {
  Q_OBJECT
 public:
  SettingsFormSection(const QString& header, const QString& footer, QWidget* parent = nullptr);
  // Where the section's rows go.
  QVBoxLayout* body() const { return body_; }

 private:
  QVBoxLayout* body_;
};
