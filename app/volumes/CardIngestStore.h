#pragma once

#include "volumes/CardIngestRecords.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Clock;
struct HttpReply;

// The memory-card ingest's store: the volumes the service sees, the card a mount offers, the
// sheet's choices (source, destinations, template, degrade), the plan, and the copy job it
// starts, stops, resumes and polls every 0.8 s until it leaves "running".
class CardIngestStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isSheetPresented READ isSheetPresented NOTIFY changed)
  Q_PROPERTY(bool isPlanning READ isPlanning NOTIFY changed)
 public:
  static constexpr std::chrono::milliseconds kPollInterval{800};
  static constexpr std::chrono::milliseconds kCardsTimeout{30000};
  static constexpr std::chrono::milliseconds kPlanTimeout{120000};
  static constexpr std::chrono::milliseconds kStopTimeout{60000};

  CardIngestStore(QUrl baseUrl, Clock& clock, QObject* parent = nullptr);

  // "<Pictures>/Orvane-Ingest".
  static QString defaultPrimaryTarget();

  bool isSheetPresented() const { return isSheetPresented_; }
  void setSheetPresented(bool presented);
  const std::vector<DetectedCameraCard>& detectedCards() const { return detectedCards_; }
  const std::optional<DetectedCameraCard>& promptCard() const { return promptCard_; }
  const std::optional<CardIngestPlanDTO>& plan() const { return plan_; }
  const std::optional<CardIngestStatusDTO>& status() const { return status_; }
  bool isPlanning() const { return isPlanning_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  bool isPolling() const { return polling_; }

  // The sheet's choices; they only shape the next request's body.
  QString sourcePath;
  QString primaryTarget;
  QString backupTarget;
  QString templateWord = QStringLiteral("yyyy_ymd");
  bool allowOfflineBackupDegrade = true;

  void handleVolumeMounted(const QString& mountPath);
  QCoro::Task<> refreshCards(std::optional<QString> promptOnCardMount = std::nullopt);
  void dismissPrompt();
  void openSheet(const std::optional<QString>& preselectSource = std::nullopt);
  QCoro::Task<> refreshPlan();
  QCoro::Task<> startIngest();
  QCoro::Task<> stopIngest();
  QCoro::Task<> resumeIngest();

  // The user's words for a failed reply: the service's detail, else "HTTP <code>", else the
  // transport's own text.
  static QString failureText(const HttpReply& reply);

 signals:
  void changed();

 private:
  QUrl url(const QString& path) const;
  QJsonObject body() const;
  void startPollingIfNeeded();
  QCoro::Task<> poll(quint64 generation);

  QUrl baseUrl_;
  Clock& clock_;
  bool isSheetPresented_ = false;
  std::vector<DetectedCameraCard> detectedCards_;
  std::optional<DetectedCameraCard> promptCard_;
  std::optional<CardIngestPlanDTO> plan_;
  std::optional<CardIngestStatusDTO> status_;
  bool isPlanning_ = false;
  std::optional<QString> errorMessage_;
  QSet<QString> dismissedMountPaths_;
  quint64 pollGeneration_ = 0;
  bool polling_ = false;
};
