#include "DuplicatesAccessibility.h"

#include "DuplicateGroupCellView.h"
#include "NativeDuplicatesTable.h"

#include <QAccessibleWidget>

namespace {

class TableAccessible : public QAccessibleWidget {
 public:
  explicit TableAccessible(NativeDuplicatesTable* table) : QAccessibleWidget(table, QAccessible::List) {}

  NativeDuplicatesTable* table() const { return static_cast<NativeDuplicatesTable*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NativeDuplicatesTable::kAccessibleLabel;
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return int(table()->onscreenCards().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto cards = table()->onscreenCards();
    if (index < 0 || index >= int(cards.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(cards[size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    const auto cards = table()->onscreenCards();
    const auto it = std::find(cards.begin(), cards.end(), child->object());
    return it == cards.end() ? -1 : int(it - cards.begin());
  }
};

class CardAccessible : public QAccessibleWidget {
 public:
  explicit CardAccessible(DuplicateGroupCellView* card) : QAccessibleWidget(card, QAccessible::Grouping) {}

  DuplicateGroupCellView* card() const { return static_cast<DuplicateGroupCellView*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name || t == QAccessible::Description) return card()->title();
    return QAccessibleWidget::text(t);
  }
  // The table, past the viewport the card lies in.
  QAccessibleInterface* parent() const override {
    for (QObject* up = card()->parent(); up; up = up->parent()) {
      if (auto* table = qobject_cast<NativeDuplicatesTable*>(up)) return QAccessible::queryAccessibleInterface(table);
    }
    return QAccessibleWidget::parent();
  }
  // Visible children only: hidden tiles are no part of the card.
  QList<QWidget*> shownChildren() const {
    QList<QWidget*> out;
    for (QObject* child : card()->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && !w->isHidden()) out << w;
    }
    return out;
  }
  int childCount() const override { return int(shownChildren().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto shown = shownChildren();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
  }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (className == QLatin1String("NativeDuplicatesTable")) {
    if (auto* table = qobject_cast<NativeDuplicatesTable*>(object)) return new TableAccessible(table);
  }
  if (className == QLatin1String("DuplicateGroupCellView")) {
    if (auto* card = qobject_cast<DuplicateGroupCellView*>(object)) return new CardAccessible(card);
  }
  return nullptr;
}

}  // namespace

void DuplicatesAccessibility::install() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}
