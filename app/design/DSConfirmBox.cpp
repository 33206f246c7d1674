#include "DSConfirmBox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

constexpr const char* kActionButton = "dsConfirmAction";
// A desktop's title bar keeps its buttons (close, and often minimise and maximise) and some
// padding beside the title, on both sides where the title is centred.
constexpr int kTitleBarButtons = 2 * 64;

// The widest Qt lets a message box grow (its own limit), which the title must stay within.
int widestBox(const QWidget& box) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  return screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
}

}  // namespace

QMessageBox* DSConfirmBox::make(const Question& question, QWidget* parent) {
  const QString windowTitle = question.windowTitle.isEmpty() ? question.title : question.windowTitle;
  auto* box = new QMessageBox(question.icon, windowTitle, question.title, QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  if (!question.detail.isEmpty()) box->setInformativeText(question.detail);
  if (!question.action.isEmpty()) {
    QPushButton* action = box->addButton(question.action, question.actionRole);
    action->setProperty(kActionButton, true);
    // Return never removes anything by itself.
    if (question.actionRole != QMessageBox::DestructiveRole) box->setDefaultButton(action);
    else action->setAutoDefault(false);
  }
  if (!question.cancel.isEmpty()) {
    QPushButton* cancel = box->addButton(question.cancel, QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    // Return takes the cancel button where there is nothing else, or where the action removes.
    if (question.action.isEmpty() || question.actionRole == QMessageBox::DestructiveRole) box->setDefaultButton(cancel);
  }
  if (auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont font = headline->font();
    font.setBold(true);
    headline->setFont(font);
  }
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  fitTitle(*box);
  return box;
}

QAbstractButton* DSConfirmBox::actionButton(const QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->property(kActionButton).toBool()) return button;
  }
  return nullptr;
}

bool DSConfirmBox::confirmed(const QMessageBox& box) {
  const QAbstractButton* action = actionButton(box);
  return action && box.clickedButton() == action;
}

QString DSConfirmBox::shownTitle(const QString& title) {
  // The desktop's title bar names the program after the window's own title, as Qt hands it on.
  const QString program = QGuiApplication::applicationDisplayName();
  if (program.isEmpty() || title.endsWith(program)) return title.isEmpty() ? program : title;
  return title.isEmpty() ? program : title + QStringLiteral(" \u2014 ") + program;
}

int DSConfirmBox::titleBarWidth(const QString& title) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(shownTitle(title)) + kTitleBarButtons;
}

void DSConfirmBox::fitTitle(QMessageBox& box) {
  // The button row spans the box: its least width is the box's least width.
  auto* buttons = box.findChild<QDialogButtonBox*>();
  if (!buttons) return;
  int need = titleBarWidth(box.windowTitle());
  const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
  need -= margins.left() + margins.right();
  buttons->setMinimumWidth(std::clamp(need, 0, widestBox(box) - margins.left() - margins.right()));
}
