#pragma once

#include "photolib/AuthorizationStatus.h"
#include "photolib/PhotoLibrary.h"

#include <QDialog>

class QPushButton;

// The system's question when an application first asks for the photo library: full access,
// limited access to photos the user picks, or none. Modal to the window it is given (to the
// whole application without one). The answer is written to the access file and announced
// once; closing the prompt decides nothing (asked again next time).
class PhotoAccessPrompt final : public QDialog {
  Q_OBJECT
 public:
  explicit PhotoAccessPrompt(photolib::PhotoLibrary::Options library, QWidget* parent = nullptr);

  // Whether a prompt can be shown to someone: not on the offscreen or minimal platforms.
  static bool canShow();

  QPushButton* allowAllButton() const { return allowAll_; }
  QPushButton* limitButton() const { return limit_; }
  QPushButton* denyButton() const { return deny_; }

  // Stores the answer and closes the prompt.
  void answer(photolib::AuthorizationStatus status, const QStringList& limitedIdentifiers = {});
  // The question was answered elsewhere (the privacy settings, another program): announces
  // that answer, stores nothing and closes the prompt.
  void answeredElsewhere(photolib::AuthorizationStatus status);

 signals:
  void answered(photolib::AuthorizationStatus status);

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void chooseLimited();

  photolib::PhotoLibrary::Options library_;
  QPushButton* allowAll_;
  QPushButton* limit_;
  QPushButton* deny_;
  bool answered_ = false;
};
