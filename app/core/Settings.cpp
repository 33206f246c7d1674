#include "Settings.h"

Settings::Settings() : store_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvane"), QStringLiteral("Orvane")) {}

Settings& Settings::shared() {
  static Settings* instance = new Settings;  // lives as long as the process
  return *instance;
}

bool Settings::contains(const QString& key) const { return store_.contains(key); }

QVariant Settings::value(const QString& key, const QVariant& fallback) const { return store_.value(key, fallback); }

bool Settings::boolValue(const QString& key, bool fallback) const {
  const QVariant v = store_.value(key);
  return v.isValid() ? v.toBool() : fallback;
}

qint64 Settings::intValue(const QString& key, qint64 fallback) const {
  bool ok = false;
  const qint64 v = store_.value(key).toLongLong(&ok);
  return ok ? v : fallback;
}

QString Settings::stringValue(const QString& key, const QString& fallback) const {
  const QVariant v = store_.value(key);
  return v.isValid() ? v.toString() : fallback;
}

void Settings::setValue(const QString& key, const QVariant& value) {
  store_.setValue(key, value);
  emit changed(key);
}

void Settings::remove(const QString& key) {
  store_.remove(key);
  emit changed(key);
}
