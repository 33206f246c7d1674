#pragma once

#include "WebPageHost.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// Drives the core service's own web page by script calls: switch its tab, set its theme,
// search, filter, start scans. Every operation may be called at any time, with or without
// a page, and never fails visibly, blocks or reports to its caller. Without a loaded page
// the tab, the theme and the duplicates photography mode wait, the latest of each, and are
// sent once (theme, then mode, then tab) when a page finishes loading; the other
// operations need a page attached. Script errors are recorded as "<operation>: <error>".
// One bridge lives as long as the program; the page is held weakly. Main thread only.
class WebBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
 public:
  explicit WebBridge(QObject* parent = nullptr);

  // The same page again changes nothing; another one counts as not loaded until it is.
  void attach(WebPageHost* page);
  void markLoaded();
  void markFailed(const QString& message);
  void applyPendingThemeIfNeeded();
  // The theme first, then the duplicates mode, then the tab.
  void applyPendingTabIfNeeded();

  void switchTab(const QString& tab);
  void setTheme(const QString& mode);
  void setDuplicatePhotographyMode(bool on);
  // Trimmed; an empty query clears the search instead.
  void search(const QString& query);
  void clearSearch();
  void setGalleryFilterMode(const QString& mode);
  void toggleBatchSelection();
  void selectSource(const QString& source);
  void selectCategory(const QString& category);
  void startScan(const QString& mode);
  void startCustomScan(const QString& folderPath);
  void refreshGallery();
  // Hides the page's own chrome, which the native shell shows, and restyles the rest.
  void injectShellCSS();

  WebPageHost* page() const { return page_; }
  bool loaded() const { return loaded_; }
  const std::optional<QString>& lastError() const { return lastError_; }
  QString lastErrorText() const { return lastError_.value_or(QString()); }
  const std::optional<QString>& pendingTab() const { return pendingTab_; }
  const std::optional<QString>& pendingTheme() const { return pendingTheme_; }
  std::optional<bool> pendingDuplicatePhotographyMode() const { return pendingDuplicatePhotographyMode_; }

  // A JavaScript string literal of `value`, written as a JSON string: quotes, backslashes,
  // slashes and control characters escaped, the rest as it is; `""` for text that is not
  // valid Unicode.
  static QString jsString(const QString& value);
  // The style sheet injectShellCSS() installs, one rule per line.
  static QString shellCSS();

 signals:
  void loadedChanged();
  void lastErrorChanged();

 private:
  bool hasLoadedPage() const { return page_ && loaded_; }
  // With a page: runs the script and records its error under `name`.
  void run(const QString& script, const QString& name);
  // Runs the script on the page without asking how it went.
  void send(const QString& script);
  void setLoaded(bool loaded);
  void setLastError(std::optional<QString> error);

  QPointer<WebPageHost> page_;
  bool loaded_ = false;
  std::optional<QString> lastError_;
  std::optional<QString> pendingTab_;
  std::optional<bool> pendingDuplicatePhotographyMode_;
  std::optional<QString> pendingTheme_;
};
