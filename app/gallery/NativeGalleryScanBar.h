#pragma once

#include "GalleryScanScope.h"

#include <QWidget>

class DSElidedLabel;
class DSPillButton;
class NativeEngine;
class NativeGalleryStore;
class QLabel;
class QLineEdit;
class QToolButton;

// The strip at the top of the photo library: the scan scope with its menu and description,
// the library's search field, the folder chooser and the start button. Choosing a scope only
// stores it; a scan starts from the start button or right after a folder was chosen.
class NativeGalleryScanBar : public QWidget {
  Q_OBJECT
 public:
  NativeGalleryScanBar(NativeEngine& engine, NativeGalleryStore& store, QWidget* parent = nullptr);

  // Scans the stored scope; a custom scope without a folder asks for one first.
  void startScanNow();
  // Asks for a folder, stores it as the custom scope, watches it and scans it.
  void chooseFolder();
  // What Return in the search field does.
  void submitSearch();
  void clearSearchField();

  QString searchText() const;
  void setSearchText(const QString& text);
  QLineEdit& searchField() const { return *search_; }
  QToolButton& scopeMenuButton() const { return *scopeButton_; }
  DSPillButton& folderButton() const { return *folderButton_; }
  DSPillButton& startButton() const { return *startButton_; }
  QString descriptionText() const;
  const DSElidedLabel& descriptionLabel() const { return *description_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void storeScope(const QString& mode);
  void folderChosen(const QString& path);
  void refreshScope();
  void refreshReadiness();
  void refreshPlaceholder();
  void refreshSearchColors();
  void searchTextEdited(const QString& text);

  NativeEngine& engine_;
  NativeGalleryStore& store_;
  QToolButton* scopeButton_;
  DSElidedLabel* description_;
  QLineEdit* search_;
  QWidget* clearButton_;
  DSPillButton* folderButton_;
  DSPillButton* startButton_;
  QString lastSearchText_;
};
