#pragma once

#include "core/Handoff.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class DSActivitySpinner;
class DSClampedLabel;
class PortfolioExportForm;
class PortfolioExportStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class DSSegmentedControl;

// The sheet that turns a handed-off set into a portfolio book: where the photos come from, the
// book form, the export's progress, and the finished folder with "打开目录" and "打开 PDF".
// Closing it never stops an export: the job belongs to the shared store.
class NativePortfolioExportSheet : public QWidget {
  Q_OBJECT
 public:
  NativePortfolioExportSheet(HandoffToken token, QUrl baseUrl, PortfolioExportStore& store,
                             std::function<void()> onClose, QWidget* parent = nullptr);

  PortfolioExportForm& form() const { return *form_; }
  // "正在渲染印刷页面 3/24…", "正在由照片引擎解码 RAW / HEIF 照片 1/3…" and friends; "" when
  // nothing runs.
  QString statusDescription() const;
  // Starts the resolve (the sheet does so when first shown).
  void resolve();
  // While an export runs the sheet is closed only by its close button: Esc and the window
  // manager's close of the window holding it are refused.
  bool blocksDismissal(QEvent* event) const;
  QPushButton* closeButton() const { return closeButton_; }
  QPushButton* exportButton() const { return exportButton_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildScopeCard();
  QWidget* buildFormCard();
  QWidget* buildProgressPanel();
  QWidget* buildFooter();
  void refresh();

  PortfolioExportForm* form_;
  PortfolioExportStore& store_;
  std::function<void()> onClose_;
  bool resolveStarted_ = false;
  QPointer<QWidget> guarded_;

  QLabel* sourceLine_ = nullptr;
  DSActivitySpinner* resolving_ = nullptr;
  QLabel* countLine_ = nullptr;
  QLabel* excludedLine_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QWidget* formCard_ = nullptr;
  QLineEdit* titleField_ = nullptr;
  QLineEdit* subtitleField_ = nullptr;
  QLineEdit* authorField_ = nullptr;
  QLineEdit* placeField_ = nullptr;
  QComboBox* trimPicker_ = nullptr;
  DSSegmentedControl* directionControl_ = nullptr;
  QComboBox* backgroundPicker_ = nullptr;
  QSlider* intensitySlider_ = nullptr;
  QComboBox* coverPicker_ = nullptr;
  QWidget* runningPanel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QWidget* donePanel_ = nullptr;
  DSClampedLabel* donePath_ = nullptr;
  QLabel* doneNote_ = nullptr;  // what could not be opened
  QPushButton* openPdf_ = nullptr;
  QWidget* failedPanel_ = nullptr;
  QLabel* failedMessage_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
};
