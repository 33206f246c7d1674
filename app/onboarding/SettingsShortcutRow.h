#pragma once

#include "launcher/NativeLauncherApp.h"

#include <QWidget>

#include <functional>

class QToolButton;

// One quick application in the settings window: tile, name and entry path, the handle that
// drags it to another row's place, and its remove button. Rows take drops of another row.
class SettingsShortcutRow : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kMimeType = QStringLiteral("text/plain");

  SettingsShortcutRow(const NativeLauncherApp& app, bool canRemove, QWidget* parent = nullptr);
  const NativeLauncherApp& app() const { return app_; }
  QWidget* handle() const { return handle_; }
  QToolButton* removeButton() const { return remove_; }

 signals:
  void removeRequested(const QString& bundlePath);
  // A row's id was dropped on this row.
  void moveRequested(const QString& sourceId, const QString& targetId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  NativeLauncherApp app_;
  QWidget* handle_;
  QToolButton* remove_;
  QPoint pressAt_;
};
