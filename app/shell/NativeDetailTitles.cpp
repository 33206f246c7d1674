/*
 * Turns a tab and the counts passed in into display text, without keeping state. subtitle() picks
 * by tab and leaves the gallery to gallerySubtitle(), which tests its states in order of
 * precedence and ends at the library totals that duplicates and bursts show too.
 */
#include "NativeDetailTitles.h"
#include "cull/CullSession.h"
#include "volumes/DriveFormat.h"

QString NativeDetailTitles::title(NativeTab tab, const QString& galleryQuery) {
  if (tab == NativeTab::gallery && !galleryQuery.isEmpty()) return QStringLiteral("搜索结果");
  return NativeTabs::title(tab);
}

qint64 NativeDetailTitles::libraryFileCount(const NativeStats& engineStats, qint64 galleryTotalFiles) {
  // With an engine total of 0 and 1200 gallery files the result is 1200; once the engine reports
  // 5000, it is 5000.
  return engineStats.totalFiles > 0 ? engineStats.totalFiles : galleryTotalFiles;
}

QString NativeDetailTitles::gallerySubtitle(const Gallery& g, const NativeStats& engineStats, const QLocale& locale) {
  const QString s = locale.toString(g.totalStacks);
  const QString f = locale.toString(g.totalFiles);
  // A search comes before all other states, and facet filters do not change its wording. Here and
  // below, both modes together are tested first, since the test for rawOnly alone would otherwise
  // catch that case.
  if (!g.query.isEmpty()) {
    if (g.rawOnly && g.photographyOnly) return s + QStringLiteral(" 组匹配 · 摄影 · JPG + RAW");
    if (g.rawOnly) return s + QStringLiteral(" 组匹配 · RAW 模式");
    if (g.photographyOnly) return s + QStringLiteral(" 组匹配 · 摄影模式");
    return s + QStringLiteral(" 组匹配");
  }
  if (g.rawOnly && g.photographyOnly) return s + QStringLiteral(" 组 · 摄影作品 · JPG + RAW");
  if (g.rawOnly) return s + QStringLiteral(" 组 · JPG + RAW 作品");
  if (g.photographyOnly) {
    // The file count is shown only without facet filters.
    return g.hasFacetFilter ? s + QStringLiteral(" 组 · 摄影模式") : s + QStringLiteral(" 组 · 摄影作品 ") + f + QStringLiteral(" 张");
  }
  // A snapshot takes both numbers from the gallery, not from the engine: 300 stacks and 1200 files
  // read as files then stacks, or with a facet filter as stacks first and the files as the
  // library's size.
  if (g.isShowingSnapshot) {
    return g.hasFacetFilter ? s + QStringLiteral(" 组 · 图库 ") + f + QStringLiteral(" 张") : f + QStringLiteral(" 张 · ") + s + QStringLiteral(" 组");
  }
  if (g.hasFacetFilter) {
    // Only the stack count is the gallery's own here; the library size prefers the engine's total.
    return s + QStringLiteral(" 组 · 图库 ") + locale.toString(libraryFileCount(engineStats, g.totalFiles)) +
           QStringLiteral(" 张");
  }
  return libraryTotalsSubtitle(engineStats, locale);
}

QString NativeDetailTitles::reviewSubtitle(qint64 loadedStacks) {
  // Zero stacks means there is nothing to review yet, so the waiting text is shown.
  return loadedStacks > 0 ? QString::number(loadedStacks) + QStringLiteral(" 张 · 逐张决定去留 · 键盘过片")
                          : QStringLiteral("去留 · 等待图库");
}

QString NativeDetailTitles::drivesSubtitle(qint64 mountedVolumes, qint64 localOnlyGroups, const QLocale& locale) {
  return DriveFormat::detailSubtitle(mountedVolumes, localOnlyGroups, locale);
}

QString NativeDetailTitles::libraryTotalsSubtitle(const NativeStats& stats, const QLocale& locale) {
  return locale.toString(stats.totalFiles) + QStringLiteral(" 张 · ") + locale.toString(stats.totalStacks) +
         QStringLiteral(" 组");
}

QString NativeDetailTitles::subtitle(NativeTab tab, const Gallery& gallery, const NativeStats& engineStats,
                                     const QLocale& locale) {
  // There is no default case, so a compiler can warn when a new tab lacks one; the return after
  // the switch covers values outside the enum.
  switch (tab) {
    case NativeTab::gallery:
      return gallerySubtitle(gallery, engineStats, locale);
    case NativeTab::lumenAtlas:
      return QStringLiteral("光学记忆星盘 · 35mm 胶片印样 · 可导出年鉴海报");
    case NativeTab::review:
      return reviewSubtitle(gallery.loadedStacks);
    case NativeTab::map:
      return QStringLiteral("拍摄地图 · EXIF GPS · 路线回览");
    case NativeTab::drives:
      return drivesSubtitle(0, 0, locale);
    case NativeTab::cull:
    case NativeTab::applePhotos:
      return {};
    case NativeTab::duplicates:
    case NativeTab::bursts:
      return libraryTotalsSubtitle(engineStats, locale);
  }
  return {};
}
