#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DesktopColorScheme;

// Light or dark for the whole program. The "OrvaneAppearanceMode" setting picks "light",
// "dark" or "system". "system" follows the desktop's preference from the settings portal
// while it changes, and the desktop palette where no portal states one. A change repaints
// every open view at once: a known light or dark installs the matching application palette,
// the palette fallback hands the palette back to the desktop theme.
class Appearance : public QObject {
  Q_OBJECT
 public:
  static Appearance& shared();
  static inline const QString kModeKey = QStringLiteral("OrvaneAppearanceMode");
  static inline const QString kReduceMotionKey = QStringLiteral("OrvaneReduceMotion");

  QString mode() const { return mode_; }
  void setMode(const QString& mode);
  bool isDark() const { return dark_; }
  // Skip decorative motion: the program's own switch, or the desktop asking for less motion
  // through the settings portal.
  bool reduceMotion() const;
  // The desktop preference "system" follows; the session bus's portal by default.
  void followDesktop(DesktopColorScheme* desktop);

 signals:
  void changed(bool dark);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Appearance();
  void apply();
  static void repaintAll();
  bool systemIsDark() const;

  QString mode_;
  QPointer<DesktopColorScheme> desktop_;
  QMetaObject::Connection desktopConnection_;
  bool dark_ = false;
  bool applying_ = false;
};
