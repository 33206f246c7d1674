#pragma once

#include <QString>
#include <QUrl>

class PhotoPrivacySettingsDialog;

// Opens a page of the system settings by its address. This system's settings of the photo
// library are its own dialog; any other address goes to the desktop.
class SystemSettingsOpener {
 public:
  // The address of the photo library's privacy page, the one every "open settings" button uses.
  static inline const QString kPhotosPrivacyUrl =
      QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Photos");

  static void open(const QUrl& url);
  // The privacy dialog on screen, if any.
  static PhotoPrivacySettingsDialog* photosPrivacyDialog();
};
