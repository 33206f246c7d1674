#pragma once

#include "core/OutsideSources.h"

#include <QList>
#include <QString>

#include <optional>

class Settings;

// What the settings window's outside-services page shows and changes: each outside source with
// its switch, its addresses and what it sends once on. Reads and writes the program's settings;
// holds no widgets.
class SettingsOnlineSources {
 public:
  enum class FieldKind { address, tileTemplate, text };
  struct Field {
    QString key;
    QString label;
    QString placeholder;
    FieldKind kind = FieldKind::address;
  };
  struct Source {
    OutsideSources::Kind kind;
    QString id;     // object-name fragment: "mapTiles", "placeSearch", …
    QString title;
    QString sends;  // what leaves the machine once it is on
    QList<Field> fields;
  };

  static const QList<Source>& sources();
  // The note over the page: off by default, nothing leaves the machine while off.
  static QString privacyNote();

  explicit SettingsOnlineSources(Settings& settings);

  bool isOn(OutsideSources::Kind kind) const;
  void setOn(OutsideSources::Kind kind, bool on);
  QString text(const Field& field) const;
  // Stores the field's text (an empty one clears it); an address that is not usable is not
  // stored, and the answer says why.
  std::optional<QString> setText(const Field& field, const QString& text);
  // Why a text cannot be stored in the field; none when it can.
  static std::optional<QString> problem(const Field& field, const QString& text);
  // One line under a source: off, on without a usable address, or on and where requests go.
  QString status(const Source& source) const;
  // Whether the line is a warning (on, but nothing to ask).
  bool needsAddress(const Source& source) const;

 private:
  QStringList hosts(const Source& source) const;

  Settings& settings_;
};
