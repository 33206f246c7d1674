#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CardIngestStore;
class DSPillButton;
class DSSwitch;
class QComboBox;
class QHBoxLayout;
class QScrollArea;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The card ingest sheet: source (a mounted card's pill or any folder), primary and backup
// destinations, the date template and the offline-backup degrade; the plan, start, safe stop
// and resume; and the plan and status panels with the hand-offs of what was ingested. It
// keeps nothing of its own: every field is the store's.
class CardIngestSheet : public QWidget {
  Q_OBJECT
 public:
  // `chooseFolder` asks the user for a folder (initial path, title) and answers with it or
  // nothing; the window's open panel by default.
  using ChooseFolder = std::function<void(const QString& initial, const QString& title,
                                          std::function<void(std::optional<QString>)> done)>;
  CardIngestSheet(CardIngestStore& store, std::function<void()> close, ChooseFolder chooseFolder = {},
                  QWidget* parent = nullptr);

  // What the sheet shows, for tests.
  DSPillButton* planButton() const { return plan_; }
  DSPillButton* startButton() const { return start_; }
  DSPillButton* stopButton() const { return stop_; }
  DSPillButton* resumeButton() const { return resume_; }
  QLineEdit* field(int row) const { return fields_[row]; }
  DSPillButton* chooseButton(int row) const { return choose_[row]; }
  DSPillButton* clearButton() const { return clear_; }
  QComboBox* templatePicker() const { return template_; }
  QLabel* errorLine() const { return error_; }
  QWidget* mediaRow() const { return mediaRow_; }
  // The pills of the mounted cards scroll sideways when they outgrow the row.
  QScrollArea* mediaScroll() const { return mediaScroll_; }
  const std::vector<DSPillButton*>& mediaPills() const { return pills_; }
  DSSwitch* degradeSwitch() const { return degrade_; }
  QStringList panelTexts() const;

  static const QStringList& templateWords();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void rebuildPills();
  void rebuildPanels();
  void chooseFor(int row);

  CardIngestStore& store_;
  std::function<void()> close_;
  ChooseFolder chooseFolder_;
  QWidget* mediaRow_;
  QScrollArea* mediaScroll_;
  QHBoxLayout* pillsLayout_;
  std::vector<DSPillButton*> pills_;
  QLineEdit* fields_[3];
  DSPillButton* choose_[3];
  DSPillButton* clear_;
  QComboBox* template_;
  DSSwitch* degrade_;
  DSPillButton* plan_;
  DSPillButton* stop_;
  DSPillButton* start_;
  DSPillButton* resume_;
  QLabel* error_;
  QWidget* panels_;
  QVBoxLayout* panelsLayout_;
};
