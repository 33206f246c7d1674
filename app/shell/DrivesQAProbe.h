#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's round on the drives workspace: the page after its entrance, a scan of
// the first connected volume while it runs (the progress row, the red stop button and the
// toast's spinner) and after it (the toast's check), the backup gap further down, and the
// prompt a newly mounted camera card brings up. Snapshots drives_*.png.
class DrivesQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QWidget* window, QString outDir);
};
