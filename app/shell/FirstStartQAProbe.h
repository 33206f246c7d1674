#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The live QA probe's look at a first start as a photographer meets it, in snapshots of the
// whole screen so that any other window would show: the first-run guide alone, with the
// system photo library's access request waiting behind it; once the guide is skipped, the
// access prompt (while access is undecided) modal to the main window with no tour under it,
// answered as a user answers it, and the tour after it; and a click on a tour's dimmed page,
// which steps the tour while nothing under it acts.
class FirstStartQAProbe {
 public:
  // While the guide shows: the other windows on screen and whether an access request waits.
  static QJsonObject guideAlone(QWidget* guideWindow, const QString& outDir);
  // After the guide was skipped: the prompt, the tour under it or not, and after the answer.
  static QCoro::Task<QJsonObject> afterGuide(QWidget* window, QString outDir);
  // A click in the spotlight of the library tour's second step (the scan bar's folder
  // button): whether it stepped the tour and whether the folder panel opened under it.
  static QCoro::Task<QJsonObject> tourClick(QWidget* window, QString outDir);
};
