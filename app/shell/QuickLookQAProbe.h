#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's quick look round on the photo library page: Space opens quick look,
// a hundred steps through the loaded stacks are timed, a video plays, a live photo plays its
// motion, and a video renamed away shows its offline notice; a snapshot after each.
class QuickLookQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QWidget* window, QString outDir);
};
