#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;

// The desktop's light or dark preference, read from the freedesktop settings portal
// ("org.freedesktop.appearance" / "color-scheme") and followed while it changes. Reads are
// asynchronous, so a missing or slow portal never holds up the interface.
class DesktopColorScheme : public QObject {
  Q_OBJECT
 public:
  // none: no portal answered, or the desktop states no preference.
  enum class Preference { none, dark, light };

  static inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
  static inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
  static inline const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
  static inline const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
  static inline const QString kKey = QStringLiteral("color-scheme");

  // Asks the portal on `bus` at once.
  explicit DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);
  // On the session bus.
  static DesktopColorScheme& shared();

  Preference preference() const { return preference_; }
  // The portal's value: 1 prefers dark, 2 prefers light, anything else none.
  static Preference fromPortalValue(const QVariant& value);

 signals:
  void preferenceChanged(DesktopColorScheme::Preference preference);

 private slots:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void read();
  void setPreference(Preference preference);

  QDBusConnection bus_;
  Preference preference_ = Preference::none;
  quint64 changes_ = 0;  // a read answered after a change signal is older than it
};
