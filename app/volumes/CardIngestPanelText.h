#pragma once

#include "core/Handoff.h"
#include "volumes/CardIngestRecords.h"

#include <QString>
#include <QStringList>

#include <vector>

// The words of the ingest sheet's plan and status panels, and their tones.
namespace CardIngestPanelText {

enum class Tone { Default, Secondary, Warning, Error, Success };

struct Line {
  QString text;
  Tone tone = Tone::Default;
  bool operator==(const Line&) const = default;
};

struct Handoff {
  QString text;  // "连拍精挑 (37)"
  HandoffTarget target;
  QString label;
  QStringList paths;
};

struct StatusPanel {
  QString header;                // "任务状态：running（3/10）"
  std::optional<Line> badge;     // the backup badge, with a backup only
  std::optional<Line> outcome;   // how an ended job ended and why, in the service's words
  std::vector<Line> lines;       // primary and backup counters
  std::optional<Line> indexed;   // "已定向增量更新 N 张索引（非全盘扫描）"
  std::vector<Handoff> handoffs;  // shown beside `indexed`
  std::vector<Line> failures;     // the first eight
};

// "12.3 MB": decimal file sizes, negatives as zero.
QString bytes(qint64 count);
std::vector<Line> planLines(const CardIngestPlanDTO& plan);
StatusPanel statusPanel(const CardIngestStatusDTO& status);

}  // namespace CardIngestPanelText
