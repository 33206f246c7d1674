#pragma once

#include <QWidget>

class ApplePhotoCircleButton;
class DSSpringValue;
class QPushButton;
class ToneLabel;

// The 38-point bar over the gap grid: what the grid shows (the opened group as a closable
// chip, else everything with its loaded count), how many photos are selected and how many of
// them an import would take, and select-all over the visible photos.
class ApplePhotoGridToolbar : public QWidget {
  Q_OBJECT
 public:
  struct State {
    bool groupOpen = false;
    QString groupTitle;
    qint64 groupCount = 0;
    QString gridCountText;
    qint64 selected = 0;    // n: visible and selected
    qint64 importable = 0;  // k: of them, what an import would take
    bool allVisibleSelected = false;
    bool selectAllEnabled = false;
  };
  // "3 张已选" when n = k, else "3 张已选 · 可导入 2 张"; plain integers.
  static QString selectionText(qint64 selected, qint64 importable);

  explicit ApplePhotoGridToolbar(QWidget* parent = nullptr);
  void setState(const State& state);

  QPushButton* selectAllButton() const { return selectAll_; }
  QString selectionLabelText() const;
  // The open group's chip: shown, and its title.
  bool groupChipShown() const;
  QString groupChipTitle() const;
  // The scope's opacity now: 1 at rest, rising from 0 after a group opened or closed.
  qreal scopeOpacity() const;

 signals:
  void closeGroup();
  void toggleSelectAll();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyScopeFade();

  QWidget* chip_;
  ToneLabel* chipTitle_;
  ToneLabel* chipCount_;
  ToneLabel* allTitle_;
  ToneLabel* countText_;
  ToneLabel* selection_;
  QPushButton* selectAll_;
  DSSpringValue* scopeFade_;
  bool groupOpen_ = false;
};
