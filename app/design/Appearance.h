#pragma once

#include <QObject>
#include <QString>

// Light or dark for the whole program. The "OrvaneAppearanceMode" setting picks "light",
// "dark" or "system" (follow the desktop palette). A change repaints every open view at once:
// forced modes install a matching application palette, "system" hands the palette back to
// the desktop theme.
class Appearance : public QObject {
  Q_OBJECT
 public:
  static Appearance& shared();
  static inline const QString kModeKey = QStringLiteral("OrvaneAppearanceMode");
  static inline const QString kReduceMotionKey = QStringLiteral("OrvaneReduceMotion");

  QString mode() const { return mode_; }
  void setMode(const QString& mode);
  bool isDark() const { return dark_; }
  // Skip decorative motion (the desktop offers no such setting to read here).
  bool reduceMotion() const;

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
  bool dark_ = false;
  bool applying_ = false;
};
