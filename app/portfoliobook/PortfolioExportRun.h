#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioImageLoader.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Where an export stands: what the sheet and the task center show.
struct ExportStatus {
  enum class Phase { idle, preparing, rendering, writing, done, failed };
  Phase phase = Phase::idle;
  int page = 0;  // rendering: pages written so far, of `pages`
  int pages = 0;
  double progress = 0;  // 0…1, reaching 1 only when the folder is delivered
  QString folder;        // done
  QString message;       // failed

  bool isActive() const { return phase == Phase::preparing || phase == Phase::rendering || phase == Phase::writing; }
  bool operator==(const ExportStatus&) const = default;
};

// One export, start to end, on the calling thread: lay the book out, write book.pdf, the
// preview and book.json into a hidden work folder, then rename it into place. On a failure or a
// cancel the work folder goes and only "<slug>-<stamp>.export.log" stays. The cancel flag is the
// run's own, and the writers look at it after every page.
class PortfolioExportRun {
 public:
  using Report = std::function<void(const ExportStatus&)>;

  // renditions: the pixels of the book's RAW and HEIF photos, developed by the core service.
  PortfolioExportRun(PortfolioBookSpec spec, QString root, QDateTime startedAt,
                     PortfolioImageLoader::Renditions renditions = {});

  // The final status: done with the export folder, or failed with its message.
  ExportStatus run(const std::atomic<bool>& cancelled, const Report& report) const;
  // Ends the export before its run: the log and the failure, as a run's own failure leaves them.
  ExportStatus refuse(const QString& message, const Report& report) const;

  // The book's photos that the core service must develop (RAW, HEIF), each with the long edge
  // the book decodes it at: its largest print, and never less than its preview or background
  // need. Lays the book out and reads the photos' headers: call it off the main thread.
  static QHash<QString, int> renditionsWanted(const PortfolioBookSpec& spec);

  QString finalFolder() const;
  QString logPath() const;

  // The title lower-cased, every run of what is not a letter, mark or digit one "-", no "-" at
  // either end; cut to 150 bytes of UTF-8 so that the folder and its log keep within a name.
  static QString slugified(const QString& title);
  // ~/.local/share/Orvane/Portfolios, made when missing.
  static QString portfoliosDir();

 private:
  ExportStatus fail(const QString& workFolder, const QString& message, const Report& report, double progress) const;

  PortfolioBookSpec spec_;
  PortfolioImageLoader::Renditions renditions_;
  QString root_;
  QString slug_;
  QString stamp_;
};
