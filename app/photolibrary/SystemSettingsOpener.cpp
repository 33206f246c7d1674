#include "SystemSettingsOpener.h"

#include "photolibrary/PhotoPrivacySettingsDialog.h"

#include <QDesktopServices>
#include <QPointer>

namespace {

QPointer<PhotoPrivacySettingsDialog>& privacyDialog() {
  static QPointer<PhotoPrivacySettingsDialog> dialog;
  return dialog;
}

}  // namespace

void SystemSettingsOpener::open(const QUrl& url) {
  if (url != QUrl(kPhotosPrivacyUrl)) {
    QDesktopServices::openUrl(url);
    return;
  }
  QPointer<PhotoPrivacySettingsDialog>& dialog = privacyDialog();
  if (!dialog) {
    dialog = new PhotoPrivacySettingsDialog(photolib::PhotoLibrary::defaultOptions());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

PhotoPrivacySettingsDialog* SystemSettingsOpener::photosPrivacyDialog() { return privacyDialog(); }
