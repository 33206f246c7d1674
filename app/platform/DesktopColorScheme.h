#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>
#include <utility>

class QDBusVariant;

// The desktop's light or dark preference, read from the freedesktop settings portal
// ("org.freedesktop.appearance" / "color-scheme") and followed while it changes, and its wish
// for less motion: the portal's "reduced-motion", else GNOME's "enable-animations" switched off.
// Reads are asynchronous, so a missing or slow portal never holds up the interface.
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
  static inline const QString kReducedMotionKey = QStringLiteral("reduced-motion");
  static inline const QString kGnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
  static inline const QString kGnomeAnimationsKey = QStringLiteral("enable-animations");

  // Asks the portal on `bus` at once.
  explicit DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);
  // On the session bus.
  static DesktopColorScheme& shared();

  Preference preference() const { return preference_; }
  // Whether the desktop asks for less motion; false where no portal says so.
  bool reducedMotion() const;
  // The portal's value: 1 prefers dark, 2 prefers light, anything else none.
  static Preference fromPortalValue(const QVariant& value);

 signals:
  void preferenceChanged(DesktopColorScheme::Preference preference);
  void reducedMotionChanged(bool reduced);

 private slots:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  // The settings this reads, each with the changes seen since its read was sent.
  enum class Setting { scheme, reducedMotion, gnomeAnimations };
  static std::pair<QString, QString> keyOf(Setting setting);
  void read(Setting setting);
  void apply(Setting setting, const QVariant& value);
  void setPreference(Preference preference);

  QDBusConnection bus_;
  Preference preference_ = Preference::none;
  std::optional<bool> portalReducedMotion_;
  std::optional<bool> gnomeAnimations_;
  quint64 changes_[3] = {};  // a read answered after a change signal is older than it
};
