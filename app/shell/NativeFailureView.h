#pragma once

#include <QWidget>

class NativeEngine;
class QPushButton;
class ToneLabel;

// Fills the detail area when the core service could not start: the reason, and "重试",
// "查看日志" and "导出诊断…".
class NativeFailureView : public QWidget {
  Q_OBJECT
 public:
  NativeFailureView(NativeEngine& engine, const QString& message, QWidget* parent = nullptr);

  QString message() const;
  QPushButton* retryButton() const { return retry_; }
  QPushButton* logButton() const { return log_; }
  QPushButton* diagnosticsButton() const { return diagnostics_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ToneLabel* message_;
  QPushButton* retry_;
  QPushButton* log_;
  QPushButton* diagnostics_;
};
