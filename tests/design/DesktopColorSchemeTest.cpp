#include "platform/DesktopColorScheme.h"

#include "core/Settings.h"
#include "design/Appearance.h"

#include "EventLoop.h"
#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The settings portal as a desktop would offer it, on a bus of the test's own.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
  uint scheme = 0;
  // Other settings the portal holds, by namespace and key.
  QMap<QPair<QString, QString>, QVariant> values;

  void change(const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace == DesktopColorScheme::kNamespace && key == DesktopColorScheme::kKey) {
      scheme = value.toUInt();
    } else {
      values[{nameSpace, key}] = value;
    }
    QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::kPortalPath,
                                                     DesktopColorScheme::kSettingsInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
  }
  void change(const QString& nameSpace, const QString& key, uint value) { change(nameSpace, key, QVariant(value)); }

 public slots:
  // Read answers a variant holding the value's variant; a key it lacks is an error, as a
  // desktop's portal answers.
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    if (nameSpace == DesktopColorScheme::kNamespace && key == DesktopColorScheme::kKey) {
      return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
    if (const auto it = values.find({nameSpace, key}); it != values.end()) {
      return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }
    sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
    return {};
  }

 private:
  QDBusConnection bus_;
};

// Over a private session bus.
class DesktopColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Appearance::shared();  // made first, as in the program, with its own (absent) session bus
    ASSERT_TRUE(bus.start()) << "dbus-daemon is missing";
  }
  QDBusConnection connect(const QString& name) { return bus.connect(name); }
  // Whether the scheme has had an answer (or an error) to every read it asked.
  static bool readsAnswered(const DesktopColorScheme& scheme) {
    return scheme.findChildren<QDBusPendingCallWatcher*>().isEmpty();
  }
  // Has the portal answer a call on the program's connection: the answer comes after every
  // signal the portal sent before it, so those have all been heard on return.
  void portalHeard() {
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopColorScheme::kPortalService, DesktopColorScheme::kPortalPath,
                                                       DesktopColorScheme::kSettingsInterface, QStringLiteral("Read"));
    call << DesktopColorScheme::kNamespace << DesktopColorScheme::kKey;
    const QDBusPendingCall answer = connect(QStringLiteral("app")).asyncCall(call);
    ASSERT_TRUE(runUntil([&] { return answer.isFinished(); }));
    drainEvents();
  }
  std::unique_ptr<FakePortal> startPortal(uint scheme, QMap<QPair<QString, QString>, QVariant> values = {}) {
    QDBusConnection bus = connect(QStringLiteral("portal"));
    EXPECT_TRUE(bus.isConnected());
    auto portal = std::make_unique<FakePortal>(bus);
    portal->scheme = scheme;
    portal->values = std::move(values);
    EXPECT_TRUE(bus.registerObject(DesktopColorScheme::kPortalPath, portal.get(), QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(bus.registerService(DesktopColorScheme::kPortalService));
    return portal;
  }

  PrivateSessionBus bus;
};

TEST_F(DesktopColorSchemeTest, PortalValuesMapToAPreference) {
  using P = DesktopColorScheme::Preference;
  const std::vector<std::pair<QVariant, P>> cases{
      {QVariant(uint(1)), P::dark},
      {QVariant(uint(2)), P::light},
      {QVariant(uint(0)), P::none},
      {QVariant(uint(7)), P::none},
      {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))))), P::dark},
      {QVariant(QStringLiteral("dark")), P::none},
      {QVariant(), P::none},
  };
  for (const auto& [value, preference] : cases) {
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(value), preference) << value.typeName();
  }
}

TEST_F(DesktopColorSchemeTest, WithoutAPortalThePaletteDecides) {
  DesktopColorScheme scheme(connect(QStringLiteral("app")));
  ASSERT_TRUE(runUntil([&] { return readsAnswered(scheme); }));
  EXPECT_EQ(scheme.preference(), DesktopColorScheme::Preference::none);

  Appearance::shared().setMode(QStringLiteral("system"));
  Appearance::shared().followDesktop(&scheme);
  const bool paletteDark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  EXPECT_EQ(Appearance::shared().isDark(), paletteDark);
}

TEST_F(DesktopColorSchemeTest, ASystemWindowFollowsThePortalWhileItChanges) {
  std::unique_ptr<FakePortal> portal = startPortal(2);
  DesktopColorScheme scheme(connect(QStringLiteral("app")));
  ASSERT_TRUE(runUntil([&] { return scheme.preference() == DesktopColorScheme::Preference::light; }));

  Appearance& appearance = Appearance::shared();
  appearance.setMode(QStringLiteral("system"));
  appearance.followDesktop(&scheme);
  QWidget window;
  window.show();
  EXPECT_FALSE(appearance.isDark());

  portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
  portal->change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
  portalHeard();
  EXPECT_FALSE(appearance.isDark());  // other settings are not the colour scheme

  portal->change(DesktopColorScheme::kNamespace, DesktopColorScheme::kKey, 1);
  ASSERT_TRUE(runUntil([&] { return scheme.preference() == DesktopColorScheme::Preference::dark; }));
  ASSERT_TRUE(runUntil([&] { return appearance.isDark(); }));
  EXPECT_TRUE(runUntil([&] { return window.palette().color(QPalette::Window).lightness() < 100; }));

  // A forced mode stands whatever the desktop says.
  appearance.setMode(QStringLiteral("light"));
  portal->change(DesktopColorScheme::kNamespace, DesktopColorScheme::kKey, 1);
  portalHeard();
  EXPECT_FALSE(appearance.isDark());
  appearance.setMode(QStringLiteral("system"));
  EXPECT_TRUE(appearance.isDark());
  portal->change(DesktopColorScheme::kNamespace, DesktopColorScheme::kKey, 2);
  ASSERT_TRUE(runUntil([&] { return !appearance.isDark(); }));
  EXPECT_TRUE(runUntil([&] { return window.palette().color(QPalette::Window).lightness() > 150; }));
  appearance.followDesktop(nullptr);
}

// Less motion: the portal's own setting where it has one, else GNOME's animations switch; the
// program's reduce-motion answer follows either, live, on top of its own switch.
TEST_F(DesktopColorSchemeTest, TheDesktopsWishForLessMotionReachesThePrograms) {
  const QString gnome = DesktopColorScheme::kGnomeNamespace;
  const QString animations = DesktopColorScheme::kGnomeAnimationsKey;
  const QString appearanceNs = DesktopColorScheme::kNamespace;
  const QString reduced = DesktopColorScheme::kReducedMotionKey;
  {
    DesktopColorScheme none(connect(QStringLiteral("alone")));
    ASSERT_TRUE(runUntil([&] { return readsAnswered(none); }));
    EXPECT_FALSE(none.reducedMotion());
  }
  std::unique_ptr<FakePortal> portal = startPortal(0, {{{gnome, animations}, QVariant(false)}});
  DesktopColorScheme scheme(connect(QStringLiteral("app")));
  ASSERT_TRUE(runUntil([&] { return scheme.reducedMotion(); }));
  Appearance& appearance = Appearance::shared();
  Settings::shared().setValue(Appearance::kReduceMotionKey, false);
  appearance.followDesktop(&scheme);
  EXPECT_TRUE(appearance.reduceMotion());

  std::vector<bool> signalled;
  QObject::connect(&scheme, &DesktopColorScheme::reducedMotionChanged, [&](bool on) { signalled.push_back(on); });
  portal->change(gnome, animations, QVariant(true));
  ASSERT_TRUE(runUntil([&] { return !scheme.reducedMotion(); }));
  EXPECT_FALSE(appearance.reduceMotion());
  // The portal's own key wins over GNOME's; a value it does not define says nothing.
  portal->change(appearanceNs, reduced, uint(1));
  ASSERT_TRUE(runUntil([&] { return scheme.reducedMotion(); }));
  portal->change(gnome, animations, QVariant(false));
  portal->change(appearanceNs, reduced, uint(0));
  ASSERT_TRUE(runUntil([&] { return !scheme.reducedMotion(); }));
  portal->change(appearanceNs, reduced, uint(7));
  ASSERT_TRUE(runUntil([&] { return scheme.reducedMotion(); }));  // GNOME's "off" stands again
  EXPECT_EQ(signalled, (std::vector<bool>{false, true, false, true}));

  // The program's own switch holds whatever the desktop says.
  portal->change(appearanceNs, reduced, uint(0));
  ASSERT_TRUE(runUntil([&] { return !scheme.reducedMotion(); }));
  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  EXPECT_TRUE(appearance.reduceMotion());
  Settings::shared().setValue(Appearance::kReduceMotionKey, false);
  appearance.followDesktop(nullptr);
}

}  // namespace

#include "DesktopColorSchemeTest.moc"
