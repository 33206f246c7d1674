#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

// Where a save dialog for something the program made (a poster) starts: a folder the library
// does not index, so that what the user saves is not taken for one of their photos at the
// next scan.
namespace ExportFolder {

// The first of the desktop, the documents folder and the home folder that exists and lies
// in no root of the library (nor is one); else the program's own exports folder, made when
// needed. `candidates` replaces those three, for tests.
QString outside(const QStringList& roots, const QStringList& candidates = {});
// The same over the roots the service lists; a service that does not answer names none.
QCoro::Task<QString> outsideLibrary(QUrl baseUrl);

}  // namespace ExportFolder
