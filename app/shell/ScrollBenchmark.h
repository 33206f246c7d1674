#pragma once

#include <QJsonObject>
#include <QSize>

#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractScrollArea;
class QWidget;

// Scrolls the largest scrollable view of a window through six recorded runs (down and back,
// twice, then four single passes) and returns one frame-interval summary per run, or a note
// on why nothing was measured.
class ScrollBenchmark {
 public:
  struct Candidate {
    QAbstractScrollArea* view = nullptr;
    QSize frame;
    double docHeight = 0;       // 0 without a document
    double viewportHeight = 0;
    bool scrollable() const { return viewportHeight + 40 < docHeight; }
  };
  // One recorded run: phases of (start fraction, end fraction, milliseconds).
  struct Phase {
    double from;
    double to;
    double durationMs;
  };

  static QCoro::Task<QJsonObject> measure(QWidget* window);

  // Scroll areas of a widget tree in pre-order, skipping hidden subtrees.
  static std::vector<QAbstractScrollArea*> collectVisibleScrollViews(QWidget* root);
  // Areas wider than 420 and taller than 240; scrollable ones first, then by area, larger
  // first; ties keep their order.
  static std::vector<Candidate> orderCandidates(std::vector<Candidate> candidates);
  // The shape of a result that measures nothing: a document at most 40 taller than its view.
  static QJsonObject fitsOnOneScreen(double docHeight, double viewportHeight);
  // Smoothstep of the run's progress.
  static double eased(double progress) { return progress * progress * (3 - 2 * progress); }

  static Candidate describe(QAbstractScrollArea* view);
  static bool hasDocument(QAbstractScrollArea* view);

 private:
  static QCoro::Task<QJsonObject> run(QAbstractScrollArea* view, double topY, double travel, std::vector<Phase> phases);
};
