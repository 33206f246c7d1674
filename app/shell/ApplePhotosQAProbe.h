#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's round on the Photos-gap workspace, driven as a user would: scan the
// system photo library, open a folder group, select it, import through the preflight sheet
// with a few files gone or damaged, watch the progress banner, open the report sheet and its
// category chips, put the files back and retry the failed ones; then page in the whole gap and
// scroll it. Snapshots of the grid and the report sheet in the light and the dark appearance.
class ApplePhotosQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QWidget* window, QString outDir);
};
