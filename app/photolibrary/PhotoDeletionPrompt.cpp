/*
 * Asks the user to confirm a deletion and brings the answer back to the calling thread as a bool.
 * Refusing is the default button, so pressing Enter alone deletes nothing.
 */
#include "PhotoDeletionPrompt.h"

#include "photolibrary/PhotoAccessPrompt.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

PhotoDeletionPrompt::PhotoDeletionPrompt(int count, QWidget* parent)
    : QMessageBox(QMessageBox::Warning, QStringLiteral("系统相册"),
                  QStringLiteral("要允许“Orvane”删除 %1 张照片吗？").arg(count), QMessageBox::NoButton, parent) {
  setInformativeText(QStringLiteral("这些照片会移到“最近删除”，30 天后永久删除。"));
  delete_ = addButton(QStringLiteral("删除"), QMessageBox::DestructiveRole);
  setDefaultButton(addButton(QStringLiteral("不允许"), QMessageBox::RejectRole));
}

bool PhotoDeletionPrompt::confirm(int count) {
  if (!PhotoAccessPrompt::canShow()) return false;
  const auto ask = [count] {
    PhotoDeletionPrompt prompt(count);
    prompt.exec();
    return prompt.clickedButton() == prompt.deleteButton();
  };
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the GUI thread to itself would deadlock, so there the question
  // runs directly.
  if (QThread::currentThread() == app->thread()) return ask();
  bool confirmed = false;
  // The caller sleeps until the lambda has run, which keeps the captured locals alive.
  QMetaObject::invokeMethod(app, [&] { confirmed = ask(); }, Qt::BlockingQueuedConnection);
  return confirmed;
}
