#pragma once

#include <QWidget>

class DSActivitySpinner;
class DSPillButton;
class QLabel;
class QPushButton;

// The card laid over the empty photo grid: the library is loading, failed to load, has
// nothing to show under the search or filters, or holds no photo at all yet.
class NativeGalleryStateCard : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { loading, error, emptySearch, emptyFilter, emptyLibrary };

  explicit NativeGalleryStateCard(QWidget* parent = nullptr);

  // Shows a kind; the message is the error card's text.
  void present(Kind kind, const QString& message = {});
  Kind kind() const { return kind_; }
  QString titleText() const;
  QString hintText() const;
  // The retry button of the error card, the clearing button of the empty card, or the scan
  // button of the empty library.
  QPushButton& actionButton() const;
  const DSActivitySpinner& spinner() const { return *spinner_; }

  struct Texts {
    QString symbol;
    QString title;
    QString hint;
    QString button;
  };
  static Texts texts(Kind kind, const QString& message = {});

 signals:
  // Retry (error card), clear the search / filters (empty card) or scan (empty library).
  void actionTriggered();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_ = Kind::loading;
  DSActivitySpinner* spinner_;
  class GallerySymbolView* symbol_;
  QLabel* title_;
  QLabel* hint_;
  DSPillButton* prominent_;
  DSPillButton* bordered_;
  DSPillButton* action_;
};
