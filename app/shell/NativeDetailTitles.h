#pragma once

#include "core/NativeStats.h"
#include "core/NativeTab.h"

#include <QLocale>
#include <QString>

#include <optional>

// The detail column's title and subtitle, from the values the main window reads off its
// stores. Counts marked "grouped" use the locale's digit grouping; others are plain digits.
class NativeDetailTitles {
 public:
  struct Gallery {
    QString query;
    bool rawOnly = false;
    bool photographyOnly = false;
    bool hasFacetFilter = false;  // any of camera, source, scene, year or month filters is set
    bool isShowingSnapshot = false;
    qint64 totalStacks = 0;
    qint64 totalFiles = 0;
    qint64 loadedStacks = 0;  // stacks held by the store (the review deck's pool)
  };

  // "搜索结果" while the gallery shows a search, else the tab's title.
  static QString title(NativeTab tab, const QString& galleryQuery);

  // The engine's total when it has one, else the gallery's own.
  static qint64 libraryFileCount(const NativeStats& engineStats, qint64 galleryTotalFiles);

  static QString gallerySubtitle(const Gallery& gallery, const NativeStats& engineStats,
                                 const QLocale& locale = QLocale());
  static QString reviewSubtitle(qint64 loadedStacks);
  static QString drivesSubtitle(qint64 mountedVolumes, qint64 localOnlyGroups, const QLocale& locale = QLocale());
  static QString libraryTotalsSubtitle(const NativeStats& stats, const QLocale& locale = QLocale());

  // The subtitle of a tab from what the shell itself knows: tabs whose stores are not part
  // of the program show their resting text (no drives); the cull and Photos-gap workspaces
  // give theirs.
  static QString subtitle(NativeTab tab, const Gallery& gallery, const NativeStats& engineStats,
                          const QLocale& locale = QLocale());
};
