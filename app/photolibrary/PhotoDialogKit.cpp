/*
 * Holds two replaceable functions, one making buttons and one showing alerts, in function-local
 * statics that start empty. button() and warn() look them up on every call, so what install() sets
 * applies from then on.
 */
#include "PhotoDialogKit.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
PhotoDialogKit::ButtonMaker& buttons() {
  static PhotoDialogKit::ButtonMaker maker;
  return maker;
}
PhotoDialogKit::Alert& alert() {
  static PhotoDialogKit::Alert shown;
  return shown;
}
}  // namespace

void PhotoDialogKit::install(ButtonMaker maker, Alert shown) {
  buttons() = std::move(maker);
  alert() = std::move(shown);
}

QPushButton* PhotoDialogKit::button(const QString& title, Emphasis emphasis, QWidget* parent) {
  QPushButton* button = buttons() ? buttons()(title, emphasis) : new QPushButton(title);
  // The maker is given no parent, so ownership is settled here for both kinds of button.
  button->setParent(parent);
  return button;
}

void PhotoDialogKit::warn(QWidget* parent, const QString& title, const QString& detail) {
  if (alert()) {
    alert()(parent, title, detail);
    return;
  }
  // open() returns at once, and the box deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::Warning, title, detail, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}
