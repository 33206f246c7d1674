#pragma once

#include "photolib/PhotoLibrary.h"

#include <QDialog>
#include <QSet>

#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

// The system's picker of the photos an application with limited access may see: every asset
// of the library, newest first, with its picture; the user picks them with a click each.
class PhotoLibraryPicker final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kShownLimit = 3000;
  static constexpr int kThumbnailEdge = 120;

  PhotoLibraryPicker(photolib::PhotoLibrary::Options library, QStringList chosen, QWidget* parent = nullptr);
  ~PhotoLibraryPicker() override;

  QListWidget* list() const { return list_; }
  QStringList chosenIdentifiers() const;
  // Done once the assets are listed (their pictures keep arriving).
  bool isLoaded() const { return loaded_; }

 signals:
  void picked(const QStringList& identifiers);
  void loaded();

 private:
  void fill(const std::vector<photolib::Asset>& assets);
  void updateCount();

  photolib::PhotoLibrary::Options library_;
  QSet<QString> initiallyChosen_;
  QListWidget* list_;
  QLabel* empty_;
  QPushButton* done_;
  bool loaded_ = false;
  // Read by the loading thread, which outlives the picker when it is closed early.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
