#include "DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

constexpr int kReadTimeoutMs = 3000;

// The portal's Read wraps the value in one variant more than ReadOne and the signal do.
QVariant unwrapped(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
  if (!bus_.isConnected()) return;
  // The signal's slot is matched by its parameter types' names: unregistered, the variant
  // type makes the match fail silently and no change ever arrives.
  qRegisterMetaType<QDBusVariant>();
  bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  read();
}

DesktopColorScheme& DesktopColorScheme::shared() {
  static DesktopColorScheme* scheme = new DesktopColorScheme(QDBusConnection::sessionBus());  // for the process
  return *scheme;
}

DesktopColorScheme::Preference DesktopColorScheme::fromPortalValue(const QVariant& value) {
  const QVariant plain = unwrapped(value);
  bool ok = false;
  const uint number = plain.toUInt(&ok);
  if (!ok) return Preference::none;
  if (number == 1) return Preference::dark;
  if (number == 2) return Preference::light;
  return Preference::none;
}

void DesktopColorScheme::read() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
  call << kNamespace << kKey;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReadTimeoutMs), this);
  const quint64 changesAtCall = changes_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, changesAtCall] {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // No portal, or one without the key: the fallback stands.
    if (reply.isError() || changes_ != changesAtCall) return;
    setPreference(fromPortalValue(reply.argumentAt<0>().variant()));
  });
}

void DesktopColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  if (nameSpace != kNamespace || key != kKey) return;
  ++changes_;
  setPreference(fromPortalValue(value.variant()));
}

void DesktopColorScheme::setPreference(Preference preference) {
  if (preference == preference_) return;
  preference_ = preference;
  emit preferenceChanged(preference_);
}
