#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>

// The program's preferences (~/.config/Orvane/Orvane.conf). Every write goes through
// here so that other readers of the same key hear of it.
class Settings : public QObject {
  Q_OBJECT
 public:
  static Settings& shared();

  bool contains(const QString& key) const;
  QVariant value(const QString& key, const QVariant& fallback = {}) const;
  bool boolValue(const QString& key, bool fallback = false) const;
  qint64 intValue(const QString& key, qint64 fallback = 0) const;
  QString stringValue(const QString& key, const QString& fallback = {}) const;

  void setValue(const QString& key, const QVariant& value);
  void remove(const QString& key);

 signals:
  void changed(const QString& key);

 private:
  Settings();
  mutable QSettings store_;
};
