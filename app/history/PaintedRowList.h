#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>

#include <functional>
#include <vector>

// A scrolling list of rows that the owner paints and answers for: only the rows in view are
// painted, so a long list costs what a screenful does. Rows may differ in height. The list takes
// the keyboard focus: the arrows, Home, End and the page keys move its current row, Tab steps
// through the current row's buttons before it leaves the list, Space or Return presses the
// button in focus. Assistive technology sees a list of items, each with its buttons.
class PaintedRowList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // A button painted inside a row.
  struct Button {
    QString name;  // what assistive technology and the tooltip call it
    QRectF rect;   // row coordinates
    bool enabled = true;
    QString toolTip;
    std::function<void()> press;
  };
  struct RowState {
    bool hovered = false;
    bool current = false;
    // The list has the keyboard focus on this row itself, or on one of its buttons (its index).
    bool rowFocused = false;
    int focusedButton = -1;
  };
  struct Callbacks {
    std::function<int()> rowCount;
    std::function<void(QPainter&, int row, const QRectF& rect, const RowState& state)> paintRow;
    // The row's height at a width (row coordinates); none: the fixed height.
    std::function<qreal(int row, qreal width)> rowHeight = {};
    // The row's buttons, in the order Tab reaches them.
    std::function<std::vector<Button>(int row, const QSizeF& size)> buttons = {};
    // The row became the current one by a click outside its buttons or by the keyboard.
    std::function<void(int row)> activated = {};
    // What assistive technology says of a row: its name and description, and whether it is
    // the selected one.
    std::function<QString(int row)> accessibleName = {};
    std::function<QString(int row)> accessibleDescription = {};
    std::function<bool(int row)> isSelected = {};
  };

  PaintedRowList(qreal rowHeight, qreal spacing, Callbacks callbacks, QWidget* parent = nullptr);
  ~PaintedRowList() override;

  qreal rowHeight() const { return rowHeight_; }
  int rowCount() const;
  // The row's rectangle in viewport coordinates.
  QRectF rowRect(int row) const;
  int rowAt(const QPointF& viewportPoint) const;
  std::vector<Button> buttons(int row) const;
  // The rows changed (count, content or heights): lay them out again and repaint.
  void reload();
  void scrollToRow(int row);
  // The row the keyboard is on; -1 for none. Setting it does not call `activated`.
  int currentRow() const { return current_; }
  void setCurrentRow(int row);
  // The button of the current row that has the keyboard focus; -1 for the row itself.
  int focusedButton() const { return focusedButton_; }
  // The focus came by the keyboard and is here: the row's or its button's ring is drawn.
  bool showsRing() const { return hasFocus() && keyboardFocus_; }
  // Sends a click as the user would (tests): a button's press, else the row's activation.
  void clickRow(int row, const QPointF& point);
  // The tooltip shown at a viewport point.
  QString toolTipAt(const QPointF& viewportPoint) const;
  // Assistive technology's view of the rows (installed once).
  static void installAccessibility();
  // A row or a row's button (index >= 0) as assistive technology sees it.
  QAccessibleInterface* accessibleRow(int row) const;
  bool isRowSelected(int row) const;
  QString accessibleText(int row, QAccessible::Text text) const;
  // Makes the row current, shows it and tells the owner (a click, the keyboard, an assistive
  // technology's press).
  void activateRow(int row);
  // Presses a row's button, when it is enabled.
  void pressButton(int row, int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void layoutRows();
  void moveCurrent(int row);
  void announceFocus();
  int visibleRowCount() const;
  static bool comesBack(Qt::FocusReason reason);

  qreal rowHeight_;
  qreal spacing_;
  Callbacks callbacks_;
  std::vector<qreal> tops_;  // each row's top, unscrolled
  std::vector<qreal> heights_;
  qreal layoutWidth_ = -1;
  int hovered_ = -1;
  int current_ = -1;
  int focusedButton_ = -1;
  bool keyboardFocus_ = false;  // the focus came by the keyboard: its ring shows
};
