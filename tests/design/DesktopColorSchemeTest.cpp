#include "platform/DesktopColorScheme.h"

#include "core/Settings.h"
#include "design/Appearance.h"

#include "EventLoop.h"
#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The settings portal as a desktop would offer it, on a bus of the test's own.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
  uint scheme = 0;

  void change(const QString& nameSpace, const QString& key, uint value) {
    if (key == DesktopColorScheme::kKey) scheme = value;
    QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::kPortalPath,
                                                     DesktopColorScheme::kSettingsInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
  }

 public slots:
  // Read answers a variant holding the value's variant.
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    if (nameSpace != DesktopColorScheme::kNamespace || key != DesktopColorScheme::kKey) return QDBusVariant(QVariant());
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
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
  std::unique_ptr<FakePortal> startPortal(uint scheme) {
    QDBusConnection bus = connect(QStringLiteral("portal"));
    EXPECT_TRUE(bus.isConnected());
    auto portal = std::make_unique<FakePortal>(bus);
    portal->scheme = scheme;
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
  runFor(200ms);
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
  runFor(100ms);
  EXPECT_FALSE(appearance.isDark());  // other settings are not the colour scheme

  portal->change(DesktopColorScheme::kNamespace, DesktopColorScheme::kKey, 1);
  ASSERT_TRUE(runUntil([&] { return scheme.preference() == DesktopColorScheme::Preference::dark; }));
  ASSERT_TRUE(runUntil([&] { return appearance.isDark(); }));
  EXPECT_TRUE(runUntil([&] { return window.palette().color(QPalette::Window).lightness() < 100; }));

  // A forced mode stands whatever the desktop says.
  appearance.setMode(QStringLiteral("light"));
  portal->change(DesktopColorScheme::kNamespace, DesktopColorScheme::kKey, 1);
  runFor(100ms);
  EXPECT_FALSE(appearance.isDark());
  appearance.setMode(QStringLiteral("system"));
  EXPECT_TRUE(appearance.isDark());
  portal->change(DesktopColorScheme::kNamespace, DesktopColorScheme::kKey, 2);
  ASSERT_TRUE(runUntil([&] { return !appearance.isDark(); }));
  EXPECT_TRUE(runUntil([&] { return window.palette().color(QPalette::Window).lightness() > 150; }));
  appearance.followDesktop(nullptr);
}

}  // namespace

#include "DesktopColorSchemeTest.moc"
