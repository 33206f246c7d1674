#pragma once

#include "GalleryFeedback.h"
#include "GalleryStack.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

#include <qcoro/qcorotask.h>

// Moving gallery stacks to the Trash through the service: the confirmation, the files that go
// (each display file and its RAW twin), the move itself and what the gallery loses by it.
// One move at a time; its outcome is told as a banner text.
class GalleryTrashFlow : public QObject {
  Q_OBJECT
 public:
  // What left the gallery in one move.
  struct Moved {
    std::vector<GalleryStack> stacks;  // those whose display file went; a RAW twin alone keeps its stack
    qint64 files = 0;                  // files of those stacks that went
    double freedMB = 0;                // their size, each file once
  };
  // How one move ended: what went and, when some or all of it did not, why.
  struct Outcome {
    Moved moved;
    QString problem;  // why files stayed, when the service said; empty otherwise
  };

  explicit GalleryTrashFlow(QUrl baseUrl, QObject* parent = nullptr);

  bool isConfirming() const { return isConfirming_; }
  bool isTrashing() const { return isTrashing_; }
  const std::vector<GalleryStack>& pending() const { return pending_; }

  void setConfirming(bool confirming);
  // Arms the confirmation for the stacks.
  void arm(std::vector<GalleryStack> stacks);
  void cancel();
  // Moves the armed stacks; nothing without any or while a move runs.
  void confirm();
  // Moves the stacks without asking.
  void moveNow(std::vector<GalleryStack> stacks);

  // The display file of each stack, then its RAW twin when that is a file of its own; each
  // path once, in stack order.
  static QStringList candidatePaths(const std::vector<GalleryStack>& stacks);
  static QString confirmationTitle(const std::vector<GalleryStack>& pending);
  static QString confirmationMessage(const std::vector<GalleryStack>& pending);
  // A path as the Trash reports it: symbolic links resolved, also for a file that is gone
  // (its deepest existing folder is resolved and the rest appended). Empty stays empty.
  static QString normalizedPath(const QString& path);

 signals:
  void isConfirmingChanged();
  void isTrashingChanged();
  // Stacks went to the Trash; told before the banner of the outcome.
  void moved(const GalleryTrashFlow::Moved& moved);
  void feedback(GalleryFeedback::Kind kind, const QString& text);
  // Every move that started ends with this, once the flow takes the next one.
  void finished(const GalleryTrashFlow::Outcome& outcome);

 private:
  QCoro::Task<> perform();
  static Moved movedBy(const std::vector<GalleryStack>& stacks, const QSet<QString>& trashedPaths);

  const QUrl baseUrl_;
  bool isConfirming_ = false;
  bool isTrashing_ = false;
  std::vector<GalleryStack> pending_;
};
