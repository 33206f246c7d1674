#pragma once

#include "NativeTab.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// Where a handed-off photo set comes from. The raw value is the case name.
enum class HandoffSource { gallerySelection, burstKeptSet, cullKeptSet, reviewKeptSet };

// Where a handed-off photo set goes, in the order of the next-step menu.
enum class HandoffTarget { bursts, duplicates, gps, applePhotos, portfolio };

class HandoffSources {
 public:
  static QString rawValue(HandoffSource source);
  static std::optional<HandoffSource> fromRawValue(const QString& raw);
  static QString title(HandoffSource source);
};

class HandoffTargets {
 public:
  static const std::array<HandoffTarget, 5>& allCases();
  static QString rawValue(HandoffTarget target);
  static std::optional<HandoffTarget> fromRawValue(const QString& raw);
  static QString menuTitle(HandoffTarget target);
  static QString systemImage(HandoffTarget target);
  // The workspace that receives the target; the portfolio export has none (it is a sheet).
  static std::optional<NativeTab> nativeTab(HandoffTarget target);
  // The word the service's resolve call knows the target by.
  static QString resolveWord(HandoffTarget target);
};

// One handed-off set: its paths are kept by the coordinator under `id`.
struct HandoffToken {
  QUuid id;
  HandoffSource source = HandoffSource::gallerySelection;
  HandoffTarget target = HandoffTarget::bursts;
  qint64 inputCount = 0;
  QString label;
  QDateTime createdAt;

  // Where the set came from in the user's words: the sender's label (a card ingest hands on its
  // files as "储存卡入库连拍", not as a selection in the library), else the source's title.
  QString originTitle() const { return label.trimmed().isEmpty() ? HandoffSources::title(source) : label; }

  bool operator==(const HandoffToken&) const = default;
};
