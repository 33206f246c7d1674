#pragma once

#include <QWidget>

class QPushButton;

// The drives page's quiet cards: no drive connected, a gap list with nothing in it, an
// overview that could not be read, the duplicates call-out (with its button), and the
// methodology note under the page.
class DriveNoteCard : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { EmptyDrive, GapEmpty, LoadError, Callout, Methodology };
  DriveNoteCard(Kind kind, QWidget* parent = nullptr);

  void setTexts(const QString& icon, const QString& title, const QString& text);
  // The call-out's button; null for other kinds.
  QPushButton* button() const { return button_; }
  const QString& title() const { return title_; }
  const QString& text() const { return text_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {760, heightForWidth(760)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal textLeft() const;
  qreal textWidth(qreal width) const;

  Kind kind_;
  QString icon_, title_, text_;
  QPushButton* button_ = nullptr;
};
