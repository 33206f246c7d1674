#include "Appearance.h"

#include "core/Settings.h"
#include "design/DS.h"
#include "platform/DesktopColorScheme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <functional>

namespace {

QString normalisedMode(const QString& mode) {
  return mode == QLatin1String("light") || mode == QLatin1String("dark") ? mode : QStringLiteral("system");
}

QPalette paletteFor(bool dark) {
  auto c = [dark](const DynamicColor& color) { return color.resolve(dark); };
  const QColor canvas = c(DS::Color::canvas);
  const QColor text = c(DS::System::label);
  const QColor secondary = c(DS::System::secondaryLabel);
  const QColor base = dark ? QColor::fromRgbF(0.135, 0.135, 0.148) : QColor::fromRgbF(1, 1, 0.998);
  QPalette p;
  p.setColor(QPalette::Window, canvas);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, canvas);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, base);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::PlaceholderText, secondary);
  p.setColor(QPalette::Highlight, c(DS::Color::accent));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, c(DS::Color::accent));
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Light, dark ? QColor(70, 70, 74) : Qt::white);
  p.setColor(QPalette::Midlight, dark ? QColor(56, 56, 60) : QColor(230, 229, 226));
  p.setColor(QPalette::Mid, dark ? QColor(44, 44, 48) : QColor(200, 198, 194));
  p.setColor(QPalette::Dark, dark ? QColor(14, 14, 16) : QColor(160, 158, 154));
  p.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, c(DS::System::tertiaryLabel));
  return p;
}

}  // namespace

Appearance& Appearance::shared() {
  static Appearance* instance = new Appearance;  // lives as long as the process
  return *instance;
}

Appearance::Appearance() {
  mode_ = normalisedMode(Settings::shared().stringValue(kModeKey));
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key != kModeKey) return;
    const QString mode = normalisedMode(Settings::shared().stringValue(kModeKey));
    if (mode == mode_) return;
    mode_ = mode;
    apply();
  });
  if (qApp) qApp->installEventFilter(this);
  followDesktop(&DesktopColorScheme::shared());
}

void Appearance::followDesktop(DesktopColorScheme* desktop) {
  if (desktopConnection_) disconnect(desktopConnection_);
  desktop_ = desktop;
  if (desktop_) {
    desktopConnection_ = connect(desktop_, &DesktopColorScheme::preferenceChanged, this, [this] {
      if (mode_ == QLatin1String("system")) apply();
    });
  }
  apply();
}

void Appearance::setMode(const QString& mode) { Settings::shared().setValue(kModeKey, normalisedMode(mode)); }

bool Appearance::reduceMotion() const {
  return Settings::shared().boolValue(kReduceMotionKey, false) || (desktop_ && desktop_->reducedMotion());
}

bool Appearance::systemIsDark() const {
  const QPalette p = QGuiApplication::palette();
  return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

void Appearance::apply() {
  const bool wasDark = dark_;
  applying_ = true;
  const auto desktop = desktop_ ? desktop_->preference() : DesktopColorScheme::Preference::none;
  if (mode_ == QLatin1String("system") && desktop == DesktopColorScheme::Preference::none) {
    if (qApp) QApplication::setPalette(QPalette());  // resolve every role from the desktop theme again
    dark_ = qApp ? systemIsDark() : false;
  } else if (mode_ == QLatin1String("system")) {
    dark_ = desktop == DesktopColorScheme::Preference::dark;
    if (qApp) QApplication::setPalette(paletteFor(dark_));
  } else {
    dark_ = mode_ == QLatin1String("dark");
    if (qApp) QApplication::setPalette(paletteFor(dark_));
  }
  applying_ = false;
  if (qApp) repaintAll();
  if (wasDark != dark_) emit changed(dark_);
}

void Appearance::repaintAll() {
  // A style sheet resolves its palette(…) colours when it polishes a widget and keeps them, in
  // its rules and in the palette it gives the widget: a panel drawn in palette(window) kept its
  // light fill under text that turned light. Every widget a style sheet styles is polished
  // again, parents before children, whose palette(…) reads what their parents now hold.
  std::function<void(QWidget*)> restyle = [&restyle](QWidget* w) {
    if (w->testAttribute(Qt::WA_StyleSheet)) {
      QStyle* style = w->style();
      style->unpolish(w);
      style->polish(w);
    }
    for (QObject* child : w->children()) {
      if (child->isWidgetType()) restyle(static_cast<QWidget*>(child));
    }
  };
  for (QWidget* w : QApplication::topLevelWidgets()) restyle(w);
  // Views that paint from the tokens repaint even where the palette change did not reach them.
  for (QWidget* w : QApplication::allWidgets()) w->update();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
  // The desktop changed its colours: in "system" mode without a portal preference follow it.
  const bool followsPalette =
      mode_ == QLatin1String("system") && !(desktop_ && desktop_->preference() != DesktopColorScheme::Preference::none);
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applying_ && followsPalette) {
    const bool dark = systemIsDark();
    if (dark != dark_) {
      dark_ = dark;
      // The widgets hear the palette change after the application: restyled once they have.
      QMetaObject::invokeMethod(this, [] { repaintAll(); }, Qt::QueuedConnection);
      emit changed(dark_);
    }
  }
  return QObject::eventFilter(watched, event);
}
