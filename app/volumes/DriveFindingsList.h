#pragma once

#include "volumes/DriveRecords.h"

#include <QWidget>

#include <functional>
#include <vector>

class DSPillButton;

// The files the last content check found changed against the digest on record, or could not
// read to their end, as one card: a row per file (its name, what was found, its path) with a
// pill that shows it in the file manager, and a line for those the service did not list.
class DriveFindingsList : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 54;

  struct Finding {
    QString path;
    bool changed = false;  // else unreadable
    bool operator==(const Finding&) const = default;
  };

  explicit DriveFindingsList(QWidget* parent = nullptr);
  void setFindings(const DriveVerifyStatus& status);
  const std::vector<Finding>& findings() const { return findings_; }
  DSPillButton* revealButton(int row) const { return buttons_[size_t(row)]; }
  // "另有 N 个…" for the files found but not listed; empty when every one is.
  const QString& unlistedText() const { return unlisted_; }
  static QString findingText(const Finding& finding);

  // Shows a path in the file manager; the desktop's file manager unless a test sets it.
  std::function<void(const QString& path)> onReveal;

 signals:
  // Nothing could be shown; the sentence says why.
  void revealFailed(const QString& failure);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void revealInFileManager(const QString& path);
  void placeButtons();

  std::vector<Finding> findings_;
  std::vector<DSPillButton*> buttons_;
  QString unlisted_;
};
