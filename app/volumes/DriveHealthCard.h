#pragma once

#include "volumes/DriveRecords.h"

#include <QWidget>

class DSSpringValue;

// The drives page's backup health: what the overview counts, the running verification, and
// the protection ring (the share of local content groups matched on a connected volume).
class DriveHealthCard : public QWidget {
  Q_OBJECT
 public:
  struct State {
    DriveSummary summary;
    bool verifying = false;
    double verifyProgress = 0;
    QString verifyMessage;
  };
  explicit DriveHealthCard(QWidget* parent = nullptr);
  void setState(const State& state);

  // The four metrics, left to right: title and value text.
  std::vector<std::pair<QString, QString>> metrics() const;
  // The ring's centre text: "42%", or "等待外接硬盘" with no volume mounted.
  QString ringText() const;
  static QString percentText(double ratio);
  // The ring's arc as drawn now, easing to the summary's ratio; and how far the verification
  // row has faded in (0 gone, 1 shown).
  double shownRatio() const;
  qreal verifyRowShown() const;

  QSize sizeHint() const override;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal paragraphHeight(qreal width) const;
  void fitHeight();
  State state_;
  bool shown_ = false;
  // What the verification row showed last, kept while it fades out.
  double rowProgress_ = 0;
  QString rowMessage_;
  DSSpringValue* ratio_;
  DSSpringValue* row_;
};
