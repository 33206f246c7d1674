#pragma once

#include "photolib/AuthorizationStatus.h"

#include <QFileSystemWatcher>
#include <QObject>

// Follows one application's access to the photo library in the access file, whoever writes it
// (the prompt, the privacy settings, another program), and says when its status changes.
class PhotoAccessWatcher final : public QObject {
  Q_OBJECT
 public:
  PhotoAccessWatcher(QString accessFile, QString application, QObject* parent = nullptr);

  photolib::AuthorizationStatus status() const { return status_; }

 signals:
  void statusChanged(photolib::AuthorizationStatus status);

 private:
  void reread();

  QString accessFile_;
  QString application_;
  QFileSystemWatcher watcher_;
  photolib::AuthorizationStatus status_;
};
