#include "DuplicatesAccessibility.h"

#include "DuplicateGroupCellView.h"
#include "DuplicatePhotoTile.h"
#include "NativeDuplicatesTable.h"

#include <QAccessibleWidget>

namespace {

NativeDuplicatesTable* tableOf(const QWidget* card) {
  for (QObject* up = card->parent(); up; up = up->parent()) {
    if (auto* table = qobject_cast<NativeDuplicatesTable*>(up)) return table;
  }
  return nullptr;
}

// The table is a list of the cards on screen and a table of one column: a row's cell is its
// card while the card is on screen. Nothing in it is ever selected.
class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TableAccessible(NativeDuplicatesTable* table) : QAccessibleWidget(table, QAccessible::List) {}

  NativeDuplicatesTable* table() const { return static_cast<NativeDuplicatesTable*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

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

  // QAccessibleTableInterface
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (column != 0 || row < 0) return nullptr;
    DuplicateGroupCellView* card = table()->cardAt(row);
    const auto onscreen = table()->onscreenCards();
    if (!card || std::find(onscreen.begin(), onscreen.end(), card) == onscreen.end()) return nullptr;
    return QAccessible::queryAccessibleInterface(card);
  }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int row) const override {
    DuplicateGroupCellView* card = table()->cardAt(row);
    return card ? card->title() : QString();
  }
  int columnCount() const override { return 1; }
  int rowCount() const override { return table()->rowCount(); }
  int selectedCellCount() const override { return 0; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

// A card is a group named by its title and the cell of its row; its children are its
// controls and texts, a tile's own ones standing in for the tile.
class CardAccessible : public QAccessibleWidget, public QAccessibleTableCellInterface {
 public:
  explicit CardAccessible(DuplicateGroupCellView* card) : QAccessibleWidget(card, QAccessible::Grouping) {}

  DuplicateGroupCellView* card() const { return static_cast<DuplicateGroupCellView*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name || t == QAccessible::Description) return card()->title();
    return QAccessibleWidget::text(t);
  }
  // The table, past the viewport the card lies in.
  QAccessibleInterface* parent() const override {
    if (NativeDuplicatesTable* table = tableOf(card())) return QAccessible::queryAccessibleInterface(table);
    return QAccessibleWidget::parent();
  }
  // Shown children only, a tile replaced by its own shown parts.
  QList<QWidget*> shownChildren() const {
    QList<QWidget*> out;
    for (QObject* child : card()->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w->isHidden()) continue;
      if (qobject_cast<DuplicatePhotoTile*>(w)) {
        for (QObject* part : w->children()) {
          auto* p = qobject_cast<QWidget*>(part);
          if (p && !p->isHidden()) out << p;
        }
        continue;
      }
      out << w;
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

  // QAccessibleTableCellInterface: the card's row in the table, -1 outside one.
  int rowIndex() const override {
    const NativeDuplicatesTable* table = tableOf(card());
    return table ? table->rowForCard(card()) : -1;
  }
  int columnIndex() const override { return rowIndex() < 0 ? -1 : 0; }
  int rowExtent() const override { return 1; }
  int columnExtent() const override { return 1; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  bool isSelected() const override { return false; }
  QAccessibleInterface* table() const override { return parent(); }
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
