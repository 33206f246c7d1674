#pragma once

#include <QDialog>
#include <QImage>
#include <QUrl>

#include <functional>

#include <qcoro/qcorotask.h>

class DSPillButton;
class QLabel;

// The quick look at one file of a duplicate group: a title bar with the file's name and
// details, a button that shows the file in the file manager (the sheet stays open) and a
// close button (Escape), over the image on a dark ground, at least 820 × 580. While the image
// loads, or when none comes, a spinner turns in its place.
class QuickFilePreviewSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr QSize kMinimumSize{820, 580};

  QuickFilePreviewSheet(const QString& title, const QString& subtitle, const QString& filePath, const QUrl& imageURL,
                        std::function<void()> onReveal, QWidget* parent = nullptr);

  const QString& filePath() const { return filePath_; }
  const QImage& image() const { return image_; }
  DSPillButton* revealButton() const { return reveal_; }
  DSPillButton* closeButton() const { return close_; }

 private:
  QCoro::Task<> load(QUrl url);

  QString filePath_;
  QImage image_;
  QWidget* imageArea_;
  QWidget* spinner_;
  DSPillButton* reveal_;
  DSPillButton* close_;
};
