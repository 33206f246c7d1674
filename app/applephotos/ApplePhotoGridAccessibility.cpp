#include "ApplePhotoGridAccessibility.h"

#include "ApplePhotoGridCard.h"
#include "ApplePhotoGridView.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <map>

namespace {

// One painted part of a card, found again by the card's file path whatever the grid shows:
// the card itself, or its import button.
class CardPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  enum class Part { card, import };
  CardPartAccessible(ApplePhotoGridView* grid, QString path, Part part, QAccessibleInterface* card = nullptr)
      : grid_(grid), path_(std::move(path)), part_(part), card_(card) {}
  ~CardPartAccessible() override {
    if (importId_) QAccessible::deleteAccessibleInterface(importId_);
  }

  const ApplePhotoItem* item() const { return grid_ ? grid_->itemAtIndex(grid_->indexOf(path_)) : nullptr; }
  bool isValid() const override {
    const ApplePhotoItem* shown = item();
    return shown && (part_ == Part::card || grid_->importVisible(*shown));
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* button = child(0);
    return button && button->rect().contains(x, y) ? button : nullptr;
  }
  QAccessibleInterface* parent() const override {
    if (part_ == Part::import) return card_;
    return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
  }
  int childCount() const override { return part_ == Part::card && isValid() && grid_->importVisible(*item()) ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index != 0 || childCount() != 1) return nullptr;
    if (!importId_) {
      auto* self = const_cast<CardPartAccessible*>(this);
      importId_ = QAccessible::registerAccessibleInterface(new CardPartAccessible(grid_, path_, Part::import, self));
    }
    return QAccessible::accessibleInterface(importId_);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return importId_ && child == QAccessible::accessibleInterface(importId_) && childCount() == 1 ? 0 : -1;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return part_ == Part::card ? QAccessible::ListItem : QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const ApplePhotoItem* shown = item();
    if (!shown || !isValid()) {
      s.invisible = true;
      return s;
    }
    const auto [first, last] = grid_->onscreenRange();
    const int index = grid_->indexOf(path_);
    s.offscreen = index < first || index >= last;
    if (part_ == Part::card) {
      s.selectable = true;
      s.selected = grid_->isSelected(*shown);
    } else {
      s.disabled = !grid_->importEnabled(*shown);
    }
    return s;
  }
  QString text(QAccessible::Text t) const override {
    const ApplePhotoItem* shown = item();
    if (!shown) return {};
    if (part_ == Part::import) {
      if (t == QAccessible::Name) return ApplePhotoGridView::kImportName;
      if (t == QAccessible::Description) return ApplePhotoGridView::kImportToolTip;
      return {};
    }
    if (t == QAccessible::Name) return shown->fileName;
    if (t == QAccessible::Description) {
      QString lines = shown->timeText() + QStringLiteral(" · ") + shown->pixelText() + QLatin1Char('\n') + shown->folderName() +
                      QStringLiteral(" · ") + shown->sizeText();
      if (grid_->isSelected(*shown)) lines.prepend(ApplePhotoGridView::kSelectedName + QLatin1Char('\n'));
      return lines;
    }
    return {};
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRectF frame = grid_->itemFrame(grid_->indexOf(path_));
    const QRect r = (part_ == Part::card ? ApplePhotoGridCard::surface(frame) : ApplePhotoGridCard::importButton(frame)).toAlignedRect();
    return QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {part_ == Part::card ? toggleAction() : pressAction()}; }
  void doAction(const QString& name) override {
    const ApplePhotoItem* shown = isValid() ? item() : nullptr;
    if (!shown || !actionNames().contains(name)) return;
    const ApplePhotoItem copy = *shown;  // the callback may replace the grid's items
    if (part_ == Part::card) {
      grid_->toggleSelection(copy);
    } else {
      grid_->importSingle(copy);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<ApplePhotoGridView> grid_;
  QString path_;
  Part part_;
  QAccessibleInterface* card_;  // an import button's card, which outlives it
  mutable QAccessible::Id importId_ = 0;
};

class GridAccessible : public QAccessibleWidget {
 public:
  explicit GridAccessible(ApplePhotoGridView* grid) : QAccessibleWidget(grid, QAccessible::List) {}
  ~GridAccessible() override {
    for (const auto& [path, id] : cards_) QAccessible::deleteAccessibleInterface(id);
  }

  ApplePhotoGridView* grid() const { return static_cast<ApplePhotoGridView*>(widget()); }

  int childCount() const override {
    const auto [first, last] = grid()->onscreenRange();
    return last - first;
  }
  QAccessibleInterface* child(int index) const override {
    const auto [first, last] = grid()->onscreenRange();
    const ApplePhotoItem* shown = index >= 0 && first + index < last ? grid()->itemAtIndex(first + index) : nullptr;
    if (!shown) return nullptr;
    forgetCardsGone();
    // One interface per card, kept while the grid holds it, as screen readers hold on to them.
    auto it = cards_.find(shown->filePath);
    if (it == cards_.end()) {
      auto* card = new CardPartAccessible(grid(), shown->filePath, CardPartAccessible::Part::card);
      it = cards_.emplace(shown->filePath, QAccessible::registerAccessibleInterface(card)).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto [first, last] = grid()->onscreenRange();
    for (const auto& [path, id] : cards_) {
      if (QAccessible::accessibleInterface(id) != child) continue;
      const int index = grid()->indexOf(path);
      return index >= first && index < last ? index - first : -1;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* card = child(i);
      if (card && card->rect().contains(x, y)) return card;
    }
    return nullptr;
  }

 private:
  // Cards of photos the grid no longer holds go, a few hundred at a time.
  void forgetCardsGone() const {
    if (cards_.size() < 256) return;
    for (auto it = cards_.begin(); it != cards_.end();) {
      if (grid()->indexOf(it->first) >= 0) {
        ++it;
        continue;
      }
      QAccessible::deleteAccessibleInterface(it->second);
      it = cards_.erase(it);
    }
  }

  mutable std::map<QString, QAccessible::Id> cards_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (className == QLatin1String("ApplePhotoGridView")) {
    if (auto* grid = qobject_cast<ApplePhotoGridView*>(object)) return new GridAccessible(grid);
  }
  return nullptr;
}

}  // namespace

void ApplePhotoGridAccessibility::install() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}
