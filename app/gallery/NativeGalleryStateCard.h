#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The card laid over the empty photo grid: the library is loading, failed to load, or has
// nothing to show under the search or filters.
class NativeGalleryStateCard : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { loading, error, emptySearch, emptyFilter };

  explicit NativeGalleryStateCard(QWidget* parent = nullptr);

  // Shows a kind; the message is the error card's text.
  void present(Kind kind, const QString& message = {});
  Kind kind() const { return kind_; }
  QString titleText() const;
  QString hintText() const;
  // The retry button of the error card, or the clearing button of the empty card.
  QPushButton& actionButton() const { return *action_; }

  struct Texts {
    QString symbol;
    QString title;
    QString hint;
    QString button;
  };
  static Texts texts(Kind kind, const QString& message = {});

 signals:
  // Retry (error card) or clear the search / filters (empty card).
  void actionTriggered();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_ = Kind::loading;
  QWidget* spinner_;
  class GallerySymbolView* symbol_;
  QLabel* title_;
  QLabel* hint_;
  QPushButton* action_;
};
