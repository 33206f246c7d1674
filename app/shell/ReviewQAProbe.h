#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's round on the review deck, driven as a photographer would: keys keep, cut
// and undo through the stack, the wheel cuts and steps, two hundred decisions at ten a second
// are timed, and (when asked, inside the QA mount namespace) the second volume is unmounted
// under a group that holds its photos. A snapshot after each step.
class ReviewQAProbe {
 public:
  static QCoro::Task<QJsonObject> run(QWidget* window, QString outDir, bool unmountVolume);
};
