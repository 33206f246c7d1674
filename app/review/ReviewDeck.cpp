#include "ReviewDeck.h"

#include <QMap>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Months with at least four photos, newest first.
QMap<QString, std::vector<GalleryStack>> byMonth(const std::vector<GalleryStack>& stacks) {
  QMap<QString, std::vector<GalleryStack>> months;
  for (const GalleryStack& stack : stacks) months[ReviewDeck::monthKey(stack)].push_back(stack);
  return months;
}

bool qualifies(const QString& key, const std::vector<GalleryStack>& stacks) {
  return key != ReviewDeck::kUnknownMonthKey && static_cast<int>(stacks.size()) >= ReviewDeck::kMinMonthSize;
}

std::vector<GalleryStack> ofMonth(const std::vector<GalleryStack>& available, const QString& key) {
  std::vector<GalleryStack> found;
  for (const GalleryStack& stack : available) {
    if (stack.displayPhoto.captureMonth.value_or(QString()) == key) found.push_back(stack);
  }
  return found;
}

}  // namespace

ReviewDeck::ReviewDeck(Random random)
    : random_(random ? std::move(random)
                     : Random([](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); })) {}

const GalleryStack* ReviewDeck::current() const {
  if (index_ < 0 || index_ >= static_cast<int>(items_.size())) return nullptr;
  return &items_[static_cast<size_t>(index_)];
}

std::optional<ReviewDecision> ReviewDeck::decision(const QString& stackId) const {
  const auto it = decisions_.constFind(stackId);
  if (it == decisions_.cend()) return std::nullopt;
  return *it;
}

QString ReviewDeck::monthKey(const GalleryStack& stack) {
  const QString month = stack.displayPhoto.captureMonth.value_or(QString());
  return month.isEmpty() ? kUnknownMonthKey : month;
}

QString ReviewDeck::monthLabel(const QString& key) {
  const QStringList parts = key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  if (parts.size() == 2) {
    bool ok = false;
    const int month = parts.at(1).toInt(&ok);
    if (ok) return QStringLiteral("%1 年 %2 月").arg(parts.at(0)).arg(month);
  }
  return key;
}

QString ReviewDeck::groupTitle() const {
  if (groupKey_.isEmpty() || groupKey_ == kUnknownMonthKey) return kAllPhotosKey;
  return monthLabel(groupKey_);
}

std::vector<ReviewMonthOption> ReviewDeck::monthOptions(const std::vector<GalleryStack>& available) {
  std::vector<ReviewMonthOption> options;
  const auto months = byMonth(available);
  for (auto it = months.cbegin(); it != months.cend(); ++it) {
    if (qualifies(it.key(), it.value())) options.push_back({it.key(), monthLabel(it.key()), static_cast<int>(it->size())});
  }
  std::reverse(options.begin(), options.end());
  return options;
}

void ReviewDeck::shuffle(std::vector<GalleryStack>& stacks) {
  for (int i = static_cast<int>(stacks.size()) - 1; i > 0; --i) {
    std::swap(stacks[static_cast<size_t>(i)], stacks[static_cast<size_t>(random_(i + 1))]);
  }
}

void ReviewDeck::replace(std::vector<GalleryStack> items) {
  items_ = std::move(items);
  index_ = 0;
  decisions_.clear();
  undoStack_.clear();
  phase_ = ReviewPhase::deck;
}

void ReviewDeck::build(const std::vector<GalleryStack>& available, int groupSize) {
  if (available.empty()) {
    items_.clear();
    groupKey_.clear();
    index_ = 0;
    decisions_.clear();
    undoStack_.clear();
    return;
  }
  const auto months = byMonth(available);
  QStringList qualifying;
  for (auto it = months.cbegin(); it != months.cend(); ++it) {
    if (qualifies(it.key(), it.value())) qualifying.prepend(it.key());  // newest first
  }
  std::vector<GalleryStack> candidates;
  if (qualifying.isEmpty()) {
    candidates = available;
    groupKey_ = kAllPhotosKey;
  } else {
    groupKey_ = qualifying.at(random_(static_cast<int>(qualifying.size())));
    candidates = months.value(groupKey_);
  }
  shuffle(candidates);
  candidates.resize(std::min(candidates.size(), static_cast<size_t>(std::max(groupSize, 0))));
  replace(std::move(candidates));
}

void ReviewDeck::reshuffle(const std::vector<GalleryStack>& available, int groupSize, bool wholePool) {
  if (items_.empty()) {
    build(available, groupSize);
    return;
  }
  std::vector<GalleryStack> candidates = groupKey_ == kAllPhotosKey || wholePool ? available : ofMonth(available, groupKey_);
  if (static_cast<int>(candidates.size()) >= kMinMonthSize) {
    shuffle(candidates);
    candidates.resize(std::min(candidates.size(), static_cast<size_t>(std::max(groupSize, 0))));
  } else {
    candidates = items_;
    shuffle(candidates);
  }
  replace(std::move(candidates));
}

bool ReviewDeck::loadMonth(const QString& key, const std::vector<GalleryStack>& available, int groupSize) {
  std::vector<GalleryStack> candidates = ofMonth(available, key);
  if (static_cast<int>(candidates.size()) < kMinMonthSize) return false;
  shuffle(candidates);
  candidates.resize(std::min(candidates.size(), static_cast<size_t>(std::max(groupSize, 0))));
  groupKey_ = key;
  replace(std::move(candidates));
  return true;
}

void ReviewDeck::setIndex(int index) {
  index_ = items_.empty() ? 0 : std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
}

void ReviewDeck::bringToFront(const GalleryStack& stack) {
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [&](const GalleryStack& item) { return item.stackId == stack.stackId; });
  if (found != items_.end()) {
    index_ = static_cast<int>(found - items_.begin());
  } else if (items_.empty()) {
    items_ = {stack};
    index_ = 0;
  } else {
    const int at = std::min(index_ + 1, static_cast<int>(items_.size()));
    items_.insert(items_.begin() + at, stack);
    index_ = at;
  }
}

void ReviewDeck::remove(const QSet<QString>& stackIds) {
  int before = 0;  // removed cards in front of the front card
  for (int i = 0; i < index_ && i < static_cast<int>(items_.size()); ++i) before += stackIds.contains(items_[static_cast<size_t>(i)].stackId);
  std::erase_if(items_, [&](const GalleryStack& item) { return stackIds.contains(item.stackId); });
  std::erase_if(undoStack_, [&](const ReviewUndo& step) { return stackIds.contains(step.stackId); });
  for (const QString& id : stackIds) decisions_.remove(id);
  setIndex(index_ - before);
}

void ReviewDeck::decide(const QString& stackId, ReviewDecision decision) {
  undoStack_.push_back({stackId, this->decision(stackId), index_});
  if (static_cast<int>(undoStack_.size()) > kUndoLimit) {
    undoStack_.erase(undoStack_.begin(), undoStack_.end() - kUndoLimit);
  }
  decisions_.insert(stackId, decision);
}

std::optional<ReviewDeck::Undone> ReviewDeck::undo() {
  if (undoStack_.empty()) return std::nullopt;
  const ReviewUndo step = undoStack_.back();
  undoStack_.pop_back();
  if (step.previous) {
    decisions_.insert(step.stackId, *step.previous);
  } else {
    decisions_.remove(step.stackId);
  }
  Undone undone;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].stackId == step.stackId) {
      undone.position = static_cast<int>(i);
      break;
    }
  }
  return undone;
}

std::vector<GalleryStack> ReviewDeck::deleteItems() const {
  std::vector<GalleryStack> cut;
  for (const GalleryStack& stack : items_) {
    if (decision(stack.stackId) == ReviewDecision::remove) cut.push_back(stack);
  }
  return cut;
}

int ReviewDeck::keepCount() const {
  return std::max(0, static_cast<int>(items_.size()) - static_cast<int>(deleteItems().size()));
}

QStringList ReviewDeck::keptStackFilePaths() const {
  QStringList paths;
  for (const GalleryStack& stack : items_) {
    if (decision(stack.stackId) == ReviewDecision::remove) continue;
    paths.append(stack.displayPhoto.filePath);
    if (stack.rawInfo && stack.rawInfo->filePath && !stack.rawInfo->filePath->isEmpty()) paths.append(*stack.rawInfo->filePath);
  }
  return paths;
}
