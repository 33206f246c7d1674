#pragma once

#include "gallery/GalleryStack.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

enum class ReviewPhase { deck, summary };
enum class ReviewDecision { keep, remove };

// One undo step: the card decided and its decision before.
struct ReviewUndo {
  QString stackId;
  std::optional<ReviewDecision> previous;
  int index = 0;
};

// A month the deck can load.
struct ReviewMonthOption {
  QString key;
  QString label;
  int count = 0;
  bool operator==(const ReviewMonthOption&) const = default;
};

// The current group and the user's decisions on it, and the rules that draw groups: a random
// month with at least four photos (else the whole pool as "全部照片"), shuffled, cut to the
// group size. Undecided cards count as kept. Every new draw empties decisions and undo steps
// and puts the first card in front.
class ReviewDeck {
 public:
  static constexpr int kUndoLimit = 24;
  static constexpr int kMinMonthSize = 4;
  static inline const QString kAllPhotosKey = QStringLiteral("全部照片");
  static inline const QString kUnknownMonthKey = QStringLiteral("未知");

  // A uniform random number below the bound; the system generator unless a test sets one.
  using Random = std::function<int(int bound)>;
  explicit ReviewDeck(Random random = {});

  const std::vector<GalleryStack>& items() const { return items_; }
  int index() const { return index_; }
  const QString& groupKey() const { return groupKey_; }
  const QHash<QString, ReviewDecision>& decisions() const { return decisions_; }
  const std::vector<ReviewUndo>& undoStack() const { return undoStack_; }
  ReviewPhase phase() const { return phase_; }
  const GalleryStack* current() const;
  std::optional<ReviewDecision> decision(const QString& stackId) const;

  static QString monthKey(const GalleryStack& stack);
  static QString monthLabel(const QString& key);
  QString groupTitle() const;
  static std::vector<ReviewMonthOption> monthOptions(const std::vector<GalleryStack>& available);

  // Draws a group from the available stacks; an empty pool empties the deck.
  void build(const std::vector<GalleryStack>& available, int groupSize);
  // A new batch of the current month (of all available stacks for "全部照片" or when
  // `wholePool`); with fewer than four, the same cards reshuffled.
  void reshuffle(const std::vector<GalleryStack>& available, int groupSize, bool wholePool);
  // A group of the month; false and no change with three photos or fewer.
  bool loadMonth(const QString& key, const std::vector<GalleryStack>& available, int groupSize);

  void setIndex(int index);
  void setPhase(ReviewPhase phase) { phase_ = phase; }
  // Records the decision with its undo step (the newest 24 kept).
  void decide(const QString& stackId, ReviewDecision decision);
  // Takes back the newest decision; the position of its card when it is still in the deck.
  // None, and nothing changed, when there is no step.
  struct Undone {
    std::optional<int> position;
  };
  std::optional<Undone> undo();
  // Makes the stack the front card: its own position when the group holds it, else inserted
  // right after the front card (the group grows by one and keeps its decisions and undo).
  void bringToFront(const GalleryStack& stack);
  // Takes the stacks out of the group (files that left the library): their decisions and
  // undo steps go with them; the front card stays where it can.
  void remove(const QSet<QString>& stackIds);
  void clearDecisions() { decisions_.clear(); }
  void clearUndo() { undoStack_.clear(); }

  std::vector<GalleryStack> deleteItems() const;
  int keepCount() const;
  // Each kept (or undecided) card's display path, then its RAW path when it has one.
  QStringList keptStackFilePaths() const;

 private:
  void replace(std::vector<GalleryStack> items);
  void shuffle(std::vector<GalleryStack>& stacks);

  Random random_;
  std::vector<GalleryStack> items_;
  int index_ = 0;
  QString groupKey_;
  QHash<QString, ReviewDecision> decisions_;
  std::vector<ReviewUndo> undoStack_;
  ReviewPhase phase_ = ReviewPhase::deck;
};
