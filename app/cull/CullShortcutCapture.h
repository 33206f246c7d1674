#pragma once

#include "CullShortcutAction.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <optional>

class CullShortcutSettings;
class QKeyEvent;

// Records a new key for one cull action in the settings window: while recording, the next
// key pressed in the active application binds the action, unless it is typed into a text
// field, comes with Ctrl, Alt or Meta, or belongs to a sheet. Escape cancels; an unusable or
// taken key keeps recording with a hint. Keys are watched, never swallowed.
class CullShortcutCapture : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::optional<CullShortcutAction> recordingAction READ recordingAction NOTIFY recordingActionChanged)
  Q_PROPERTY(std::optional<QString> message READ message NOTIFY messageChanged)

 public:
  explicit CullShortcutCapture(CullShortcutSettings& settings, QObject* parent = nullptr);
  CullShortcutCapture();
  ~CullShortcutCapture() override;

  const std::optional<CullShortcutAction>& recordingAction() const { return recordingAction_; }
  const std::optional<QString>& message() const { return message_; }
  // True while any capture of the process records; the cull key handler then stands aside.
  static bool isRecording() { return recording_; }

  void begin(CullShortcutAction action);
  void cancel();
  void startMonitoring();
  void stopMonitoring();
  bool isMonitoring() const { return monitoring_; }

 signals:
  void recordingActionChanged();
  void messageChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handle(QObject* receiver, QKeyEvent* key);
  void setMessage(std::optional<QString> message);

  CullShortcutSettings& settings_;
  std::optional<CullShortcutAction> recordingAction_;
  std::optional<QString> message_;
  bool monitoring_ = false;
  // A key press is delivered again to each parent of a widget that ignores it; it is
  // handled once.
  const QKeyEvent* lastEvent_ = nullptr;
  QPointer<QWidget> lastReceiver_;
  static inline bool recording_ = false;
};
