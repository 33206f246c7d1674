#pragma once

#include <QAbstractButton>

// The key cap of a cull action in the settings window: the bound key, or "按下新键" in orange
// while a new key is being recorded for it.
class SettingsKeyCap : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsKeyCap(const QString& key, bool recording, QWidget* parent = nullptr);
  bool isRecording() const { return recording_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool recording_;
};
