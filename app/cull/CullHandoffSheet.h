#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class NativeCullStore;
struct CullViewSlots;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The modal sheet that hands the open session off: the service writes XMP sidecars for the
// decided photos (backing up any existing .xmp first) and a cull manifest, and the sheet then
// reports what was written and what failed. Nothing on disk is moved or deleted. The sheet
// holds only its XMP switch (on at every showing); it cannot be dismissed by Esc while the
// hand-off runs, though its buttons still close it.
class CullHandoffSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxFailures = 6;
  // What the XMP switch writes, as the service writes it.
  static inline const QString kXmpDetail =
      QStringLiteral("保留和评星照片写入评分与标签（保留而未评星的记为 1 星），淘汰标为红色；已有 .xmp 会自动备份。");

  explicit CullHandoffSheet(NativeCullStore& store, QWidget* parent = nullptr);
  // Puts this view in the cull page's slot.
  static void registerSlot(CullViewSlots& registry);
  // Opens a sheet over `parent`; the page root's hand-off action.
  static CullHandoffSheet* present(NativeCullStore& store, QWidget* parent);

  bool writeXMP() const { return writeXMP_; }
  void setWriteXMP(bool on);
  // Which body shows: "report", "form" or "empty".
  QString body() const;
  QPushButton* startButton() const { return start_; }
  // The counts line of the report, e.g. "3 张保留 · 1 张淘汰 · 4 个 XMP · 0 个备份".
  static QString countsLine(qint64 selected, qint64 rejected, qint64 xmpFiles, qint64 backups);

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void rebuild();
  QWidget* buildForm();
  QWidget* buildReport();
  void updateStart();
  void closeSheet(int result);

  QPointer<NativeCullStore> store_;
  bool writeXMP_ = true;
  QStackedWidget* stack_ = nullptr;
  QWidget* bodyWidget_ = nullptr;
  QPushButton* start_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* reviewHint_ = nullptr;
};
