#include "PaintedRowList.h"

#include "design/DSFocusRing.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr qreal kInset = 8;

// The interface kept under `key`, made the first time it is asked for: screen readers hold on
// to the interfaces they were given.
QAccessibleInterface* kept(std::map<int, QAccessible::Id>& ids, int key, const std::function<QAccessibleInterface*()>& make) {
  auto it = ids.find(key);
  if (it == ids.end()) it = ids.emplace(key, QAccessible::registerAccessibleInterface(make())).first;
  return QAccessible::accessibleInterface(it->second);
}

int keyOf(const std::map<int, QAccessible::Id>& ids, const QAccessibleInterface* child) {
  for (const auto& [key, id] : ids) {
    if (QAccessible::accessibleInterface(id) == child) return key;
  }
  return -1;
}

// One row of the list, or one button of a row, found again by its index whatever the list
// shows now.
class RowPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  RowPartAccessible(PaintedRowList* list, int row, int button, QAccessibleInterface* parentRow)
      : list_(list), row_(row), button_(button), parentRow_(parentRow) {}
  ~RowPartAccessible() override {
    for (const auto& [index, id] : buttons_) QAccessible::deleteAccessibleInterface(id);
  }

  bool isValid() const override {
    if (!list_ || row_ >= list_->rowCount()) return false;
    return button_ < 0 || button_ < static_cast<int>(list_->buttons(row_).size());
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    if (button_ >= 0) return parentRow_;
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
  }
  int childCount() const override {
    return button_ < 0 && isValid() ? static_cast<int>(list_->buttons(row_).size()) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto* self = const_cast<RowPartAccessible*>(this);
    return kept(buttons_, index, [&] { return new RowPartAccessible(list_, row_, index, self); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int index = keyOf(buttons_, child);
    return index < childCount() ? index : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* b = child(i);
      if (b && b->rect().contains(x, y)) return b;
    }
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    if (button_ >= 0 || !list_ || list_->currentRow() != row_ || list_->focusedButton() < 0) return nullptr;
    return child(list_->focusedButton());
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return button_ < 0 ? QAccessible::ListItem : QAccessible::Button; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (button_ >= 0) {
      const PaintedRowList::Button b = list_->buttons(row_)[static_cast<size_t>(button_)];
      if (t == QAccessible::Name) return b.name;
      if (t == QAccessible::Description) return b.toolTip == b.name ? QString() : b.toolTip;
      return {};
    }
    return list_->accessibleText(row_, t);
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invisible = true;
      return s;
    }
    const QRectF r = list_->rowRect(row_);
    s.offscreen = r.bottom() < 0 || r.top() > list_->viewport()->height();
    s.focusable = true;
    const bool here = list_->hasFocus() && list_->currentRow() == row_;
    if (button_ >= 0) {
      s.disabled = !list_->buttons(row_)[static_cast<size_t>(button_)].enabled;
      s.focused = here && list_->focusedButton() == button_;
    } else {
      s.selectable = true;
      s.selected = list_->isRowSelected(row_);
      s.focused = here && list_->focusedButton() < 0;
    }
    return s;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    QRectF r = list_->rowRect(row_);
    if (button_ >= 0) r = list_->buttons(row_)[static_cast<size_t>(button_)].rect.translated(r.topLeft());
    const QRect aligned = r.toAlignedRect();
    return QRect(list_->viewport()->mapToGlobal(aligned.topLeft()), aligned.size());
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid()) return;
    if (button_ >= 0) {
      list_->pressButton(row_, button_);
    } else {
      list_->activateRow(row_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<PaintedRowList> list_;
  int row_;
  int button_;
  QAccessibleInterface* parentRow_;  // a button's row, which outlives it
  mutable std::map<int, QAccessible::Id> buttons_;
};

class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(PaintedRowList* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~ListAccessible() override {
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
  }

  PaintedRowList* list() const { return static_cast<PaintedRowList*>(widget()); }
  int childCount() const override { return list()->rowCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    return kept(rows_, index, [&] { return new RowPartAccessible(list(), index, -1, nullptr); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int row = keyOf(rows_, child);
    return row < childCount() ? row : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = list()->rowAt(local);
    return row >= 0 ? child(row) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const int row = list()->currentRow();
    if (!list()->hasFocus() || row < 0) return nullptr;
    QAccessibleInterface* item = child(row);
    QAccessibleInterface* button = item ? item->focusChild() : nullptr;
    return button ? button : item;
  }

 private:
  mutable std::map<int, QAccessible::Id> rows_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (className == QLatin1String("PaintedRowList")) {
    if (auto* list = qobject_cast<PaintedRowList*>(object)) return new ListAccessible(list);
  }
  return nullptr;
}

}  // namespace

void PaintedRowList::installAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

PaintedRowList::PaintedRowList(qreal rowHeight, qreal spacing, Callbacks callbacks, QWidget* parent)
    : QAbstractScrollArea(parent), rowHeight_(rowHeight), spacing_(spacing), callbacks_(std::move(callbacks)) {
  installAccessibility();
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  DSFocusRing::drawnBy(this);  // around the focused row or its button
  verticalScrollBar()->setSingleStep(static_cast<int>(rowHeight));
}

PaintedRowList::~PaintedRowList() = default;

int PaintedRowList::rowCount() const { return callbacks_.rowCount ? callbacks_.rowCount() : 0; }

void PaintedRowList::layoutRows() {
  const int count = rowCount();
  const qreal width = viewport()->width() - 2 * kInset;
  tops_.resize(static_cast<size_t>(count));
  heights_.resize(static_cast<size_t>(count));
  qreal y = spacing_;
  for (int row = 0; row < count; ++row) {
    const qreal h = callbacks_.rowHeight ? callbacks_.rowHeight(row, width) : rowHeight_;
    tops_[static_cast<size_t>(row)] = y;
    heights_[static_cast<size_t>(row)] = h;
    y += h + spacing_;
  }
  layoutWidth_ = viewport()->width();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(y)) - viewport()->height()));
}

QRectF PaintedRowList::rowRect(int row) const {
  if (row < 0 || row >= static_cast<int>(tops_.size())) {
    // Not laid out yet: where a fixed row would be.
    return QRectF(kInset, spacing_ + row * (rowHeight_ + spacing_) - verticalScrollBar()->value(),
                  viewport()->width() - 2 * kInset, rowHeight_);
  }
  return QRectF(kInset, tops_[static_cast<size_t>(row)] - verticalScrollBar()->value(), viewport()->width() - 2 * kInset,
                heights_[static_cast<size_t>(row)]);
}

int PaintedRowList::rowAt(const QPointF& point) const {
  const qreal y = point.y() + verticalScrollBar()->value();
  const auto above = std::upper_bound(tops_.begin(), tops_.end(), y);
  if (above == tops_.begin()) return -1;
  const int row = static_cast<int>(above - tops_.begin()) - 1;
  if (row >= rowCount() || !rowRect(row).contains(point)) return -1;
  return row;
}

std::vector<PaintedRowList::Button> PaintedRowList::buttons(int row) const {
  if (!callbacks_.buttons || row < 0 || row >= rowCount()) return {};
  return callbacks_.buttons(row, rowRect(row).size());
}

void PaintedRowList::reload() {
  layoutRows();
  const int count = rowCount();
  if (hovered_ >= count) hovered_ = -1;
  if (current_ >= count) current_ = count - 1;
  if (focusedButton_ >= static_cast<int>(buttons(current_).size())) focusedButton_ = -1;
  viewport()->update();
}

void PaintedRowList::scrollToRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  const QRectF r = rowRect(row);
  if (r.top() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::floor(r.top())) - 4);
  if (r.bottom() > viewport()->height()) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::ceil(r.bottom())) -
                                  viewport()->height() + 4);
  }
}

void PaintedRowList::setCurrentRow(int row) {
  row = row < rowCount() ? row : -1;
  if (row == current_) return;
  current_ = row;
  focusedButton_ = -1;
  viewport()->update();
  announceFocus();
}

bool PaintedRowList::isRowSelected(int row) const {
  return callbacks_.isSelected ? callbacks_.isSelected(row) : row == current_;
}

QString PaintedRowList::accessibleText(int row, QAccessible::Text t) const {
  if (t == QAccessible::Name && callbacks_.accessibleName) return callbacks_.accessibleName(row);
  if (t == QAccessible::Description && callbacks_.accessibleDescription) return callbacks_.accessibleDescription(row);
  return {};
}

void PaintedRowList::activateRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  setCurrentRow(row);
  scrollToRow(row);
  if (callbacks_.activated) callbacks_.activated(row);
}

void PaintedRowList::pressButton(int row, int index) {
  const std::vector<Button> all = buttons(row);
  if (index < 0 || index >= static_cast<int>(all.size())) return;
  const Button& b = all[static_cast<size_t>(index)];
  if (b.enabled && b.press) b.press();
}

void PaintedRowList::clickRow(int row, const QPointF& point) {
  const std::vector<Button> all = buttons(row);
  for (const Button& b : all) {
    if (!b.rect.contains(point)) continue;
    if (b.enabled && b.press) b.press();
    return;
  }
  activateRow(row);
}

void PaintedRowList::moveCurrent(int row) {
  const int count = rowCount();
  if (count == 0) return;
  keyboardFocus_ = true;
  activateRow(std::clamp(row, 0, count - 1));
}

int PaintedRowList::visibleRowCount() const {
  const int average = static_cast<int>(rowHeight_ + spacing_);
  return std::max(1, viewport()->height() / std::max(1, average));
}

void PaintedRowList::announceFocus() {
  if (!hasFocus() || current_ < 0 || !QAccessible::isActive()) return;
  QAccessibleInterface* item = accessibleRow(current_);
  if (!item) return;
  QAccessibleInterface* target = focusedButton_ >= 0 ? item->child(focusedButton_) : item;
  if (!target) return;
  QAccessibleEvent event(target, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* PaintedRowList::accessibleRow(int row) const {
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(const_cast<PaintedRowList*>(this));
  return list ? list->child(row) : nullptr;
}

void PaintedRowList::paintEvent(QPaintEvent*) {
  if (layoutWidth_ != viewport()->width() || static_cast<int>(tops_.size()) != rowCount()) layoutRows();
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const int count = rowCount();
  const qreal top = verticalScrollBar()->value();
  const auto first = std::upper_bound(tops_.begin(), tops_.end(), top);
  const bool ringShows = showsRing();
  for (int row = std::max(0, static_cast<int>(first - tops_.begin()) - 1); row < count; ++row) {
    const QRectF r = rowRect(row);
    if (r.top() > viewport()->height()) break;
    if (r.bottom() < 0) continue;
    RowState state;
    state.hovered = row == hovered_;
    state.current = row == current_;
    state.rowFocused = ringShows && row == current_ && focusedButton_ < 0;
    state.focusedButton = ringShows && row == current_ ? focusedButton_ : -1;
    painter.save();
    callbacks_.paintRow(painter, row, r, state);
    painter.restore();
    if (state.rowFocused) DSFocusRing::paint(painter, r, 8);
    if (state.focusedButton >= 0) {
      const std::vector<Button> all = buttons(row);
      if (state.focusedButton < static_cast<int>(all.size())) {
        const QRectF b = all[static_cast<size_t>(state.focusedButton)].rect.translated(r.topLeft());
        DSFocusRing::paint(painter, b.adjusted(-1, -1, 1, 1), (b.height() + 2) / 2);
      }
    }
  }
}

void PaintedRowList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  reload();
}

void PaintedRowList::mousePressEvent(QMouseEvent* event) {
  keyboardFocus_ = false;
  QAbstractScrollArea::mousePressEvent(event);
}

void PaintedRowList::mouseReleaseEvent(QMouseEvent* event) {
  const int row = rowAt(event->position());
  if (row < 0 || event->button() != Qt::LeftButton) return;
  keyboardFocus_ = false;
  clickRow(row, event->position() - rowRect(row).topLeft());
}

void PaintedRowList::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position());
  if (row == hovered_) return;
  hovered_ = row;
  viewport()->update();
}

void PaintedRowList::leaveEvent(QEvent*) {
  hovered_ = -1;
  viewport()->update();
}

void PaintedRowList::keyPressEvent(QKeyEvent* event) {
  const int count = rowCount();
  const int from = current_ < 0 ? -1 : current_;
  switch (event->key()) {
    case Qt::Key_Down:
      moveCurrent(from + 1);
      break;
    case Qt::Key_Up:
      moveCurrent(from < 0 ? 0 : from - 1);
      break;
    case Qt::Key_Home:
      moveCurrent(0);
      break;
    case Qt::Key_End:
      moveCurrent(count - 1);
      break;
    case Qt::Key_PageDown:
      moveCurrent(std::max(from, 0) + visibleRowCount());
      break;
    case Qt::Key_PageUp:
      moveCurrent(std::max(from, 0) - visibleRowCount());
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      keyboardFocus_ = true;
      if (current_ < 0) {
        moveCurrent(0);
      } else if (focusedButton_ >= 0) {
        pressButton(current_, focusedButton_);
      } else {
        activateRow(current_);
      }
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void PaintedRowList::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  // The window coming back (a confirmation closed, a popup gone) returns the focus where it was,
  // ring and button included.
  if (comesBack(reason)) {
    const std::vector<Button> all = buttons(current_);
    if (focusedButton_ >= static_cast<int>(all.size()) ||
        (focusedButton_ >= 0 && !all[static_cast<size_t>(focusedButton_)].enabled))
      focusedButton_ = -1;
    viewport()->update();
    announceFocus();
    return;
  }
  keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  if (current_ < 0 && rowCount() > 0) current_ = 0;
  // Coming back with Shift+Tab lands on the current row's last button.
  focusedButton_ = -1;
  if (reason == Qt::BacktabFocusReason && current_ >= 0) {
    const std::vector<Button> all = buttons(current_);
    for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
      if (all[static_cast<size_t>(i)].enabled) {
        focusedButton_ = i;
        break;
      }
    }
  }
  if (current_ >= 0) scrollToRow(current_);
  viewport()->update();
  announceFocus();
}

void PaintedRowList::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (!comesBack(event->reason())) focusedButton_ = -1;
  viewport()->update();
}

bool PaintedRowList::comesBack(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

bool PaintedRowList::focusNextPrevChild(bool next) {
  if (hasFocus() && current_ >= 0) {
    const std::vector<Button> all = buttons(current_);
    const int n = static_cast<int>(all.size());
    int i = focusedButton_;
    // The next (or previous) enabled button of the row; past the ends the focus leaves, or, going
    // back from the first button, returns to the row.
    for (;;) {
      i += next ? 1 : -1;
      if (i < -1 || i >= n) break;
      if (i == -1 || all[static_cast<size_t>(i)].enabled) {
        focusedButton_ = i;
        keyboardFocus_ = true;
        viewport()->update();
        announceFocus();
        return true;
      }
    }
    focusedButton_ = -1;
  }
  return QAbstractScrollArea::focusNextPrevChild(next);
}

QString PaintedRowList::toolTipAt(const QPointF& point) const {
  const int row = rowAt(point);
  if (row < 0) return {};
  const QPointF local = point - rowRect(row).topLeft();
  for (const Button& b : buttons(row)) {
    if (b.rect.contains(local)) return b.toolTip;
  }
  return {};
}

bool PaintedRowList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
