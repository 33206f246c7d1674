#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class DSPillButton;
class QHBoxLayout;
class QSpacerItem;
class ToneLabel;

// The notice row over content that comes from the offline cache: either the shown copy is
// being checked against the live database revision, or it is older than the live revision.
// A copy whose live check could not be made says so too. Its button asks the workspace to
// check and refresh now. The workspace owns all logic and
// gives the banner plain values; the banner hides itself (taking no space) when neither holds.
class ColdCacheStatusBanner : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::optional<qint64> cachedRevision;  // absent: nothing cached is shown
    qint64 liveRevision = 0;               // 0 or less: not fetched yet
    bool isValidating = false;
    bool blocksCleanupWhenStale = false;
    bool checkFailed = false;              // the live check could not be made (the service is away)
  };
  enum class State { Hidden, Validating, Stale, Unchecked };

  static bool isStale(const Inputs& inputs);
  static State stateFor(const Inputs& inputs);
  static QString message(const Inputs& inputs);

  explicit ColdCacheStatusBanner(QWidget* parent = nullptr);
  void setInputs(const Inputs& inputs);
  const Inputs& inputs() const { return inputs_; }
  State state() const { return stateFor(inputs_); }
  DSPillButton* refreshButton() const { return button_; }
  // The message, whole: it wraps onto further lines where the row is narrow.
  const ToneLabel* messageLabel() const { return text_; }

 signals:
  void refreshRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateSpinner();

  Inputs inputs_;
  QHBoxLayout* layout_;
  QSpacerItem* sign_;
  ToneLabel* text_;
  DSPillButton* button_;
  QVariantAnimation spin_;
};
