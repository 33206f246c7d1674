#pragma once

#include "core/Handoff.h"

#include <QWidget>

class DSActivitySpinner;
class DSElidedLabel;
class DSPillButton;
class QLabel;

// The strip a receiving workspace shows while it works on a handed-off set: where the set
// came from and how many files it had, how many the service accepted, what was left out,
// and the button that leaves the handed-off scope.
class HandoffScopeBanner : public QWidget {
  Q_OBJECT
 public:
  HandoffScopeBanner(const HandoffToken& token, const QString& exitTitle, QWidget* parent = nullptr);

  void setToken(const HandoffToken& token);
  // While loading a spinner stands where the accepted count will be.
  void setResolved(bool isLoading, qint64 acceptedCount, const QString& excludedSummary);

  QString headline() const;
  QString acceptedText() const;
  QString summaryText() const;
  const DSElidedLabel& summaryLabel() const { return *summary_; }
  bool isSpinnerShown() const;
  bool isSummaryShown() const;

  // "来自照片库选中 · 12张": where the set came from and the number of files handed over.
  static QString headline(const HandoffToken& token);
  static QString acceptedText(qint64 acceptedCount);

 signals:
  void exitRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  HandoffToken token_;
  QLabel* headline_;
  QLabel* accepted_;
  DSActivitySpinner* spinner_;
  DSElidedLabel* summary_;
  bool loading_ = true;
  DSPillButton* exit_;
};
