#include "TabTourCatalog.h"

#include <array>

namespace {

using Step = TabTourCatalog::Step;
using Spotlight = TabTourCatalog::Spotlight;
using Placement = TabTourCatalog::Placement;

TabTourCatalog::Source& source() {
  static TabTourCatalog::Source s;
  return s;
}

Spotlight control(qreal radius, bool capsule = false) { return {Spotlight::Kind::control, radius, capsule}; }

// The first step of every tour: the tab's row in the sidebar.
Step sidebar(NativeTab tab, const char* icon, const char* title, const char* detail) {
  return {QStringLiteral("sidebar.") + NativeTabs::rawValue(tab), QString::fromUtf8(title), QString::fromUtf8(detail),
          QString::fromUtf8(icon), control(10), Placement::right};
}

Step area(const char* anchor, const char* icon, const char* title, const char* detail,
          Placement placement = Placement::automatic) {
  return {QString::fromUtf8(anchor), QString::fromUtf8(title), QString::fromUtf8(detail), QString::fromUtf8(icon),
          Spotlight::area(), placement};
}

std::array<QList<Step>, 9> makeTours() {
  std::array<QList<Step>, 9> tours;
  tours[size_t(NativeTab::gallery)] = {
      sidebar(NativeTab::gallery, "square.grid.2x2", "照片库", "按拍摄时间倒序汇总已扫描照片，同名 JPG 与 RAW 自动合并成组，不会改动原文件。"),
      {QStringLiteral("gallery.scan"), QStringLiteral("先选范围再开始扫描"),
       QStringLiteral("可先点左侧「选择文件夹…」试用单个目录（取消不会扫描），确认范围后再点「开始扫描」。"),
       QStringLiteral("scope"), control(15, true), Placement::bottom},
      {QStringLiteral("gallery.filters"), QStringLiteral("四段筛选与摄影 / RAW"),
       QStringLiteral("支持按设备、时间轴、来源、场景筛选；右侧「摄影模式」过滤截屏与文档，「RAW」仅显示含原片组。"),
       QStringLiteral("line.3.horizontal.decrease.circle"), control(12), Placement::bottom},
      area("gallery.grid", "photo.on.rectangle", "空格预览与快捷操作",
           "单击照片打开动作面板；按空格快速预览（←/→ 翻看，批量模式按 S 勾选）；Ctrl+A 全选，Ctrl+Delete 移入回收站。"),
  };
  tours[size_t(NativeTab::lumenAtlas)] = {
      sidebar(NativeTab::lumenAtlas, "camera.aperture", "光影志",
              "把已扫描照片整理成可旋转的光学星盘与胶片印样，支持点击回跳照片库筛选或导出年鉴海报。"),
  };
  tours[size_t(NativeTab::review)] = {
      sidebar(NativeTab::review, "rectangle.stack.badge.minus", "按组清理去留", "按月份抽取一批照片，快速决定保留或标记清理。"),
      {QStringLiteral("review.month"), QStringLiteral("切换分类与分组"),
       QStringLiteral("可切换照片分类、每组张数，或换一组同月照片。"), QStringLiteral("calendar"), control(16, true),
       Placement::bottom},
      area("review.cards", "rectangle.stack", "触控板滑动过片",
           "左右滑切换照片，上滑标记删除，下滑保留；最后统一确认后才移入回收站，随时可 Ctrl+Z 撤回。"),
      {QStringLiteral("review.start"), QStringLiteral("查看当天网格"),
       QStringLiteral("双指内捏、点击底部日期或按 Enter 可展开当天网格，按 Esc 返回。"),
       QStringLiteral("rectangle.inset.filled.and.person.filled"), control(18, true), Placement::right},
      {QStringLiteral("review.keys"), QStringLiteral("去留页键盘语义"),
       QStringLiteral("← / → 切换，↑ / ↓ 跳 5 张，空格是「保留并进下一张」，Delete 标记删除，Ctrl+Z 撤回。"),
       QStringLiteral("keyboard"), control(10), Placement::top},
  };
  tours[size_t(NativeTab::cull)] = {
      sidebar(NativeTab::cull, "photo.stack", "按拍摄日选片", "同一天的连拍与场景自动分组，挑片标记仅写入 XMP 边车，不改动原片。"),
      area("content.cull", "keyboard", "选片台键盘与 1:1 查看",
           "网格按空格/回车进组，单图按空格或 Z 1:1 放大；←/→ 切图、↑/↓ 切组，默认 P 保留、X 淘汰、U 清除、C 对比、0–5 打星，Ctrl+Z 撤销。"),
  };
  tours[size_t(NativeTab::map)] = {
      sidebar(NativeTab::map, "map", "拍摄地图与回放入口",
              "汇总本地与系统相册定位照片；回放时底部两侧收为圆形按钮（左回世界全图、右开工具箱），展开工具箱或窄窗时回放条自动上移。"),
      area("content.map", "location.viewfinder", "空格预览、补 GPS 与圆形工具箱",
           "选中照片按空格预览大图；右下角圆形工具箱可切行程档案、补全 GPS、手绘回忆地图或徒步回放（按 Esc 收起）。搜索全球地点或读取系统相册的云端原图时可能联网。",
           Placement::top),
  };
  tours[size_t(NativeTab::drives)] = {
      sidebar(NativeTab::drives, "externaldrive", "外接硬盘与用途标记",
              "可按卷标识保存「未指定用途 / 工作盘 / 归档备份盘」，分开展示已连接路径匹配与离线历史及最近索引时间。"),
      area("content.drives", "checkmark.shield", "用途标记与备份保护说明",
           "设为「归档备份盘」的硬盘上的副本不会被一键清理；外接盘备份保护还由「重复照片」页的独立保护开关控制。核对为只读，确认后可安全推出。"),
  };
  tours[size_t(NativeTab::applePhotos)] = {
      sidebar(NativeTab::applePhotos, "photo.on.rectangle.angled", "补齐系统相册",
              "需要系统相册权限；对比本机与系统图库，找出尚未导入的照片，不会删除现有图库照片。"),
      area("content.applePhotos", "arrow.down.to.line", "跳过 RAW 与月份整组补齐",
           "开启「跳过 RAW」会同步过滤卡片、分组、封面、数量和实际导入；支持按月份或文件夹整组导入，滚动时分组自动收起、回顶部恢复。"),
  };
  tours[size_t(NativeTab::duplicates)] = {
      sidebar(NativeTab::duplicates, "square.on.square", "范围切换与默认备份保护",
              "支持切换「仅本机 / 本机与外接硬盘」范围，默认开启「保护外接硬盘备份」；顶部可切换精确重复与相似文件夹合并。"),
      area("content.duplicates", "folder.fill.badge.plus", "确认移入回收站与安全合并",
           "所有清理先确认并移入回收站；精确重复支持撤销恢复，相似文件夹合并会先复制并核验独有照片，再可选移源夹入回收站。"),
  };
  tours[size_t(NativeTab::bursts)] = {
      sidebar(NativeTab::bursts, "camera.badge.clock", "连拍选片与清空保留",
              "按快门节奏与视觉相似度自动聚组并预选推荐帧；支持「清空保留」整组清选，清理前会二次确认并移入回收站。"),
      area("content.bursts", "square.grid.2x2", "动作面板、展开方格与预览勾选",
           "单击卡片展开动作面板，点右上角圆圈切换保留；空格或双击预览，预览内可用 ←/→ 切上下张、回车或 S 勾选保留。"),
  };
  return tours;
}

}  // namespace

const QList<TabTourCatalog::Step>& TabTourCatalog::builtIn(NativeTab tab) {
  static const std::array<QList<Step>, 9> tours = makeTours();
  return tours[size_t(tab)];
}

QList<TabTourCatalog::Step> TabTourCatalog::steps(NativeTab tab) { return source() ? source()(tab) : builtIn(tab); }

void TabTourCatalog::setSource(Source s) { source() = std::move(s); }
