#pragma once

#include "MapPhotoPoint.h"
#include "platform/FileManager.h"

#include <QDialog>
#include <QImage>

#include <functional>

#include <qcoro/qcorotask.h>

class DSActivitySpinner;
class DSPillButton;
class QLabel;
class ThumbnailLoader;

// One map photo large on a dark stage, with its name, date, time, camera and coordinates, and the
// actions that fit where it lives: a file opens in its default application or shows in the file
// manager; a system photo library item opens the library's folder in the file manager. A photo
// that cannot be read (a drive not connected) says so in place of the picture.
class MapPhotoPreviewSheet : public QDialog {
  Q_OBJECT
 public:
  static inline const QString kFailureText = QStringLiteral("无法读取原图（如在外接盘，请先连接硬盘）");

  explicit MapPhotoPreviewSheet(const MapPhotoPoint& photo, QWidget* parent = nullptr, ThumbnailLoader* loader = nullptr);

  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }
  QString subtitle() const;
  QList<DSPillButton*> actions() const;
  // Opens only an existing regular file whose content is a picture or a video.
  static bool canOpen(const QString& path);
  // Opens a folder in the file manager and hears whether it opened; tests record it instead.
  void setFolderOpener(FileManager::FolderOpener opener) { openFolder_ = std::move(opener); }
  // What the footer says when an action could not be carried out; empty otherwise.
  QString notice() const;
  // The failure shown on the stage: its symbol over its text; the picture fitted to the stage.
  bool showsFailure() const;
  QSize shownImageSize() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load();
  void showState();
  void openLibrary();
  void showNotice(const QString& text);

  MapPhotoPoint photo_;
  ThumbnailLoader* loader_;
  QImage image_;
  bool failed_ = false;
  QLabel* stage_;
  QLabel* notice_;
  QWidget* failure_;
  DSActivitySpinner* spinner_;
  FileManager::FolderOpener openFolder_;
};
