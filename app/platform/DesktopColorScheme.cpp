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
  read(Setting::scheme);
  read(Setting::reducedMotion);
  read(Setting::gnomeAnimations);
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

bool DesktopColorScheme::reducedMotion() const {
  if (portalReducedMotion_) return *portalReducedMotion_;
  return gnomeAnimations_ && !*gnomeAnimations_;
}

std::pair<QString, QString> DesktopColorScheme::keyOf(Setting setting) {
  switch (setting) {
    case Setting::scheme:
      return {kNamespace, kKey};
    case Setting::reducedMotion:
      return {kNamespace, kReducedMotionKey};
    case Setting::gnomeAnimations:
      break;
  }
  return {kGnomeNamespace, kGnomeAnimationsKey};
}

void DesktopColorScheme::read(Setting setting) {
  const auto [nameSpace, key] = keyOf(setting);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
  call << nameSpace << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReadTimeoutMs), this);
  const quint64 changesAtCall = changes_[int(setting)];
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, setting, changesAtCall] {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // No portal, or one without the key: the fallback stands.
    if (reply.isError() || changes_[int(setting)] != changesAtCall) return;
    apply(setting, reply.argumentAt<0>().variant());
  });
}

void DesktopColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  for (const Setting setting : {Setting::scheme, Setting::reducedMotion, Setting::gnomeAnimations}) {
    if (keyOf(setting) != std::pair(nameSpace, key)) continue;
    ++changes_[int(setting)];
    apply(setting, value.variant());
  }
}

void DesktopColorScheme::apply(Setting setting, const QVariant& value) {
  if (setting == Setting::scheme) {
    setPreference(fromPortalValue(value));
    return;
  }
  const bool wasReduced = reducedMotion();
  const QVariant plain = unwrapped(value);
  if (setting == Setting::reducedMotion) {
    // 1 asks for less motion, 0 for none; anything else says nothing.
    bool ok = false;
    const uint number = plain.toUInt(&ok);
    portalReducedMotion_ = ok && number <= 1 ? std::optional<bool>(number == 1) : std::nullopt;
  } else {
    gnomeAnimations_ = plain.metaType() == QMetaType::fromType<bool>() ? std::optional<bool>(plain.toBool()) : std::nullopt;
  }
  if (reducedMotion() != wasReduced) emit reducedMotionChanged(reducedMotion());
}

void DesktopColorScheme::setPreference(Preference preference) {
  if (preference == preference_) return;
  preference_ = preference;
  emit preferenceChanged(preference_);
}
