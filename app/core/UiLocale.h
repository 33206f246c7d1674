#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// The program's language and number forms. The interface is Chinese whatever the system's
// locale: Qt's own dialogs and buttons load their Chinese translations, and numbers read
// "1,234" and "1.5 GB" also under a locale that writes "1.234" and "1,5".
class UiLocale {
 public:
  static QLocale locale() { return QLocale(QLocale::Chinese, QLocale::China); }
  // Makes locale() the default and loads Qt's translations for it; returns how many loaded.
  static int install(QCoreApplication& app);
  // A fixed-point number with a point as decimal separator, never the C library's locale.
  static QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }
};
