#include "UiLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

int UiLocale::install(QCoreApplication& app) {
  QLocale::setDefault(locale());
  int loaded = 0;
  // qtbase holds the file dialog, the message box buttons and the standard actions.
  for (const QString& name : {QStringLiteral("qtbase"), QStringLiteral("qtmultimedia")}) {
    auto* translator = new QTranslator(&app);
    if (translator->load(locale(), name, QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(translator);
      ++loaded;
    } else {
      delete translator;
    }
  }
  return loaded;
}
