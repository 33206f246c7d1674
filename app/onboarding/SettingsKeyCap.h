#pragma once

#include <QAbstractButton>

class DSSpringValue;

// The key cap of a cull action in the settings window: the bound key, or "按下新键" in orange
// while a new key is being recorded for it. Made anew when the recording starts or stops, it
// eases from the look it had (`wasRecording`) into its own on a spring.
class SettingsKeyCap : public QAbstractButton {
  Q_OBJECT
 public:
  // The spring of a start or stop of recording: 0.16 s, critically damped.
  static constexpr qreal kResponse = 0.16;
  static constexpr qreal kDamping = 1.0;

  SettingsKeyCap(const QString& key, bool recording, QWidget* parent = nullptr);
  SettingsKeyCap(const QString& key, bool recording, bool wasRecording, QWidget* parent = nullptr);
  bool isRecording() const { return recording_; }
  // How far the cap has come into the recording look: 0 not recording, 1 recording.
  qreal recordingAmount() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool recording_;
  DSSpringValue* look_;
};
