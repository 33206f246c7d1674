#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class DSActivitySpinner;
class QLabel;
class QProgressBar;
class MapDrawnButton;

// What the map stage shows in place of photos: the first load (dark, with a spinner), the GPS
// reading with its progress, a read that failed, or a library without located photos.
class MapStageState : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { loading, reading, failed, empty };
  std::function<void()> onRetry;

  explicit MapStageState(QWidget* parent = nullptr);

  // progress: 0–1 while reading; detail: the error of a failed read; canRetry: the library has photos.
  void setState(Kind kind, double progress = 0, const QString& progressLabel = {}, const QString& detail = {},
            bool canRetry = false);
  Kind kind() const { return kind_; }
  QString title() const;
  bool retryShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kDetailWidth = 340;
  Kind kind_ = Kind::empty;
  double lastProgress_ = 0;
  QString lastDetail_;
  QWidget* card_;
  QLabel* symbol_;
  QLabel* title_;
  QLabel* detail_;
  QProgressBar* bar_;
  QLabel* progress_;
  MapDrawnButton* retry_;
  DSActivitySpinner* spinner_;
};
