#pragma once

#include <QMessageBox>
#include <QString>

// A question before an action: a box over the window with the title at its head, in bold, and
// as its window title, the detail under it, the action's button and "取消". A desktop's title
// bar cuts a title longer than its window and Qt sizes a message box by its text alone: the
// box is made wide enough for both, so no title is ever cut.
class DSConfirmBox {
 public:
  struct Question {
    QString title;
    QString detail;  // may be empty
    QString action;  // the button that goes on; none for a box that only informs
    QMessageBox::ButtonRole actionRole = QMessageBox::AcceptRole;  // DestructiveRole for a removal
    QString cancel = QStringLiteral("取消");                       // empty: no cancel button
    QMessageBox::Icon icon = QMessageBox::Question;
    QString windowTitle;  // the title bar's own, shorter one; empty: the title
  };

  // A window-modal box over `parent`, deleted once closed; the caller connects to finished()
  // and opens it.
  static QMessageBox* make(const Question& question, QWidget* parent);
  // The action's button of a box make() built; none when it has no action.
  static QAbstractButton* actionButton(const QMessageBox& box);
  // Whether the box was closed by its action's button.
  static bool confirmed(const QMessageBox& box);

  // Widens any message box so that its window title and its headline fit whole.
  static void fitTitle(QMessageBox& box);
  // The width the title needs in a title bar: the title as the title bar shows it, in the
  // window font, bold, and room for the window's buttons on both sides.
  static int titleBarWidth(const QString& title);
  // A window's title as the desktop's title bar shows it: followed by the program's name.
  static QString shownTitle(const QString& title);
};
