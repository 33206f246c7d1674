#pragma once

#include <QWidget>

class DSPillButton;
class QLabel;

// The strip above the photo library while the service cannot read some of the library's
// folders: which ones, a recheck, and a button that shows them in the file manager.
class NativePermissionBanner : public QWidget {
  Q_OBJECT
 public:
  explicit NativePermissionBanner(QWidget* parent = nullptr);

  void setHint(const QString& hint);
  // Whether the folders are known, so that the file manager can show them.
  void setCanReveal(bool canReveal);
  QString hintText() const;
  // Whether the service answered the last check; without an answer the strip says it cannot tell.
  void setStatusKnown(bool known);
  QString titleText() const;
  // The hint, or the standard explanation when there is none.
  static QString displayedHint(const QString& hint);

 signals:
  void retryRequested();
  void revealRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QLabel* hint_;
  DSPillButton* reveal_;
};
