#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's round on the open-with wheel, over private desktop entries that record
// the file they are asked to open (scripts/qa installs them): a quick application added in
// the settings shows on the wheel of a gallery photo card, and each of the wheel's actions is
// done for real: the quick application, copying the path, another application from the menu,
// the default application and the file manager. A snapshot after each step.
class LauncherQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QWidget* window, QString outDir);
};
