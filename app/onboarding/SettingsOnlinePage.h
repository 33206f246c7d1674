#pragma once

#include "SettingsOnlineSources.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class ToneLabel;

// The settings window's outside-services tab: the privacy note, then each outside source (map
// tiles, place search, routes, landmarks) with its switch, its addresses, what it sends and
// where its requests go. An address is stored when its field is left; one that is not usable is
// not stored and the field says why.
class SettingsOnlinePage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsOnlinePage(Settings& settings, QWidget* parent = nullptr);

  QCheckBox* switchFor(OutsideSources::Kind kind) const { return switches_.value(int(kind)); }
  // The field of a settings key, and the line under it that says why its text was refused.
  QLineEdit* fieldFor(const QString& key) const { return fields_.value(key); }
  ToneLabel* problemFor(const QString& key) const { return problems_.value(key); }
  ToneLabel* statusFor(OutsideSources::Kind kind) const { return statuses_.value(int(kind)); }

 private:
  void refreshStatuses();

  SettingsOnlineSources model_;
  QHash<int, QCheckBox*> switches_;
  QHash<QString, QLineEdit*> fields_;
  QHash<QString, ToneLabel*> problems_;
  QHash<int, ToneLabel*> statuses_;
};
