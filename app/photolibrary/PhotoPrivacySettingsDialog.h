#pragma once

#include "photolib/AccessStore.h"
#include "photolib/PhotoLibrary.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

// This system's privacy settings of the photo library, where the user changes what Orvane
// may do with it: full access, limited to picked photos, or none. A restricted status (a
// managed machine) is shown but cannot be changed here.
class PhotoPrivacySettingsDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit PhotoPrivacySettingsDialog(photolib::PhotoLibrary::Options library, QWidget* parent = nullptr);

  QRadioButton* fullButton() const { return full_; }
  QRadioButton* limitedButton() const { return limited_; }
  QRadioButton* noneButton() const { return none_; }
  QPushButton* pickButton() const { return pick_; }
  QPushButton* applyButton() const { return apply_; }
  QLabel* statusLabel() const { return status_; }

  // The choice on screen, written when applied.
  photolib::AccessGrant chosenGrant() const;
  void setLimitedIdentifiers(const QStringList& identifiers);

 signals:
  void grantChanged(photolib::AuthorizationStatus status);

 private:
  void reload();
  void updateControls();
  void applyChoice();

  photolib::PhotoLibrary::Options library_;
  photolib::AccessGrant stored_;
  QStringList limitedIdentifiers_;
  QLabel* status_;
  QLabel* restrictedNote_;
  QRadioButton* full_;
  QRadioButton* limited_;
  QRadioButton* none_;
  QPushButton* pick_;
  QPushButton* apply_;
};
