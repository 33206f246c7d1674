#include "portfoliobook/PortfolioHtmlRenderer.h"

#include "portfoliobook/PortfolioFontResolver.h"
#include "portfoliobook/PortfolioImageLoader.h"
#include "portfoliobook/PortfolioPagePainter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

QString n(double v) { return BookFile::shortestDecimal(v); }
QString mm(double v) { return n(v) + QStringLiteral("mm"); }

const char* kScript = R"JS(<script>
(function () {
  var pages = Array.prototype.slice.call(document.querySelectorAll('.page'));
  var counter = document.getElementById('pageno');
  function current() {
    var at = 0;
    for (var i = 0; i < pages.length; i++) {
      if (pages[i].getBoundingClientRect().top < window.innerHeight / 2) at = i;
    }
    return at;
  }
  function show() {
    if (!pages.length) return;
    var i = current() + 1;
    counter.textContent = (i < 10 ? '0' + i : '' + i) + ' / ' + pages.length;
  }
  function go(delta) {
    if (!pages.length) return;
    var target = Math.max(0, Math.min(pages.length - 1, current() + delta));
    pages[target].scrollIntoView({behavior: 'smooth', block: 'start'});
  }
  window.addEventListener('scroll', show, {passive: true});
  window.addEventListener('keydown', function (e) {
    if (e.key === 'ArrowRight' || e.key === 'ArrowDown' || e.key === ' ') { e.preventDefault(); go(1); }
    else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') { e.preventDefault(); go(-1); }
    else if (e.key === 'Escape' && document.fullscreenElement) { document.exitFullscreen(); }
  });
  document.getElementById('btn-print').addEventListener('click', function () { window.print(); });
  show();
})();
</script>)JS";

}  // namespace

double PortfolioHtmlRenderer::rounded(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

QString PortfolioHtmlRenderer::renderTextLine(const TextLine& line) {
  const int weight = line.weight >= 600 ? 600 : line.weight > 300 ? 400 : 300;
  const QString spacing = QString::asprintf("%.3f", line.trackingPT / std::max(line.sizePT, 0.000001));
  const QString style = QStringLiteral("left:%1;top:%2;font-family:%3;font-size:%4pt;font-weight:%5;letter-spacing:%6em;"
                                       "color:%7;text-align:%8;line-height:1.3;")
                            .arg(mm(line.xMM), mm(line.yMM), PortfolioFontResolver::cssStack(line.family), n(line.sizePT))
                            .arg(weight)
                            .arg(spacing, line.colorHex, rawValue(line.align));
  return QStringLiteral("<div class=\"ln\" style=\"%1\">%2</div>").arg(style.toHtmlEscaped(), line.string.toHtmlEscaped());
}

QString PortfolioHtmlRenderer::cacheKey(const QString& sourcePath, const std::optional<MMRect>& crop) {
  return sourcePath + u'|' +
         (crop ? n(crop->x) + u',' + n(crop->y) + u',' + n(crop->width) + u',' + n(crop->height) : QStringLiteral("nil"));
}

QByteArray PortfolioHtmlRenderer::assetBytes(const QString& sourcePath, const std::optional<MMRect>& crop,
                                             const PortfolioImageLoader::Renditions& renditions) {
  return PortfolioImageLoader::jpegData(
      PortfolioImageLoader::decoded(PortfolioImageLoader::pixelsOf(sourcePath, renditions), crop,
                                    PortfolioPagePainter::kPreviewLongEdge),
      0.82);
}

QString PortfolioHtmlRenderer::webAsset(const QString& sourcePath, const std::optional<MMRect>& crop,
                                        const QString& assetsDir, AssetCache& cache, const Prepared* prepared,
                                        const PortfolioImageLoader::Renditions& renditions) {
  const QString key = cacheKey(sourcePath, crop);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const QString number = QString::number(cache.size());
  const auto ahead = prepared ? prepared->constFind(key) : Prepared::const_iterator();
  const QByteArray data =
      prepared && ahead != prepared->constEnd() ? ahead->result() : assetBytes(sourcePath, crop, renditions);
  QString name = QStringLiteral("missing.jpg");
  if (!data.isEmpty()) {
    // A camera's, a card's or a download's file name never reaches the markup as it stands.
    QString stem;
    for (const QString& part : QFileInfo(sourcePath).fileName().split(u'.', Qt::SkipEmptyParts)) {
      for (const QChar c : part) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')
          stem += c;
      }
      break;
    }
    name = (stem.isEmpty() ? QStringLiteral("img") : stem.left(64)) + u'_' + number + QStringLiteral(".jpg");
    QFile file(QDir(assetsDir).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(data);
  }
  cache.insert(key, name);
  return name;
}

QString PortfolioHtmlRenderer::renderPage(const PortfolioPage& page, const QString& assetsDir, int totalPages,
                                          AssetCache& cache, const Prepared* prepared) const {
  QStringList items;
  if (page.background.kind == BackgroundSpec::Kind::solid) {
    items << QStringLiteral("<div class=\"page-bg\" style=\"background:%1\"></div>").arg(page.background.hex.toHtmlEscaped());
  } else if (!page.background.assetPath.isEmpty()) {
    QFile source(page.background.assetPath);
    if (source.open(QIODevice::ReadOnly)) {
      const QString name = QStringLiteral("bg_p%1.jpg").arg(page.index);
      QFile copy(QDir(assetsDir).filePath(name));
      if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) copy.write(source.readAll());
      items << QStringLiteral("<img class=\"page-bg\" src=\"assets/%1\" alt=\"\">").arg(name);
    }
  }
  if (const auto band = PortfolioPagePainter::shadeBand(page, spec_)) {
    items << QStringLiteral("<div class=\"scrim\" style=\"left:%1;top:%2;width:%3;height:%4;"
                            "background:linear-gradient(to bottom, rgba(18,19,18,0), rgba(18,19,18,0.86))\"></div>")
                 .arg(mm(band->x), mm(band->y), mm(band->width), mm(band->height));
  }
  for (const PageElement& e : page.elements) {
    switch (e.kind) {
      case PageElement::Kind::image:
        items << QStringLiteral("<img class=\"plate\" src=\"assets/%1\" style=\"left:%2;top:%3;width:%4;height:%5\">")
                     .arg(webAsset(e.sourcePath, e.crop, assetsDir, cache, prepared, renditions_).toHtmlEscaped(),
                          mm(e.rect.x), mm(e.rect.y), mm(e.rect.width), mm(e.rect.height));
        break;
      case PageElement::Kind::text:
        for (const TextLine& line : e.lines) items << renderTextLine(line);
        break;
      case PageElement::Kind::rule:
        items << QStringLiteral("<div class=\"rule\" style=\"%1\"></div>")
                     .arg(QStringLiteral("left:%1;top:%2;width:%3;height:%4;background:%5;border-top:%6pt solid %5")
                              .arg(mm(e.from.x), mm(e.from.y), mm(rounded(std::abs(e.to.x - e.from.x), 3)),
                                   mm(rounded(std::abs(e.to.y - e.from.y), 3)), e.colorHex, n(e.widthPT))
                              .toHtmlEscaped());
        break;
      case PageElement::Kind::pageNumber:
        items << renderTextLine({PortfolioPagePainter::pageNumberLabel(e.number, e.style, totalPages), e.rect.x,
                                 e.rect.y, 8, 400, 1.12, PortfolioPagePainter::pageNumberHex(spec_), Align::right,
                                 FontFamily::latin});
        break;
    }
  }
  const MMSize m = spec_.trim.mediaMM();
  QString marks = QStringLiteral("<svg class=\"marks\" viewBox=\"0 0 %1 %2\" aria-hidden=\"true\"><g stroke=\"#000\" "
                                 "stroke-width=\"0.25\">")
                      .arg(n(m.width), n(m.height));
  for (const auto& [from, to] : PortfolioPagePainter::cropMarks(spec_)) {
    marks += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"/>").arg(n(from.x), n(from.y), n(to.x), n(to.y));
  }
  items << marks + QStringLiteral("</g></svg>");
  return QStringLiteral("<section class=\"page\" data-index=\"%1\">\n").arg(page.index) + items.join(u'\n') +
         QStringLiteral("\n</section>");
}

std::optional<QString> PortfolioHtmlRenderer::render(const std::vector<PortfolioPage>& pages, const QString& previewDir,
                                                     const Progress& progress,
                                                     const QHash<QString, QByteArray>* made) const {
  const QString assetsDir = QDir(previewDir).filePath(QStringLiteral("assets"));
  if (!QDir().mkpath(assetsDir)) return QStringLiteral("无法创建预览目录：") + assetsDir;
  AssetCache cache;
  const int total = static_cast<int>(pages.size());
  const int lastIndex = pages.empty() ? 0 : pages.back().index;
  // Every distinct photo and crop is made on all cores at once; names follow in page order.
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  Prepared prepared;
  for (const PortfolioPage& page : pages) {
    for (const PageElement& e : page.elements) {
      const QString key = cacheKey(e.sourcePath, e.crop);
      if (e.kind != PageElement::Kind::image || prepared.contains(key)) continue;
      if (made) {
        if (const auto it = made->constFind(key); it != made->constEnd()) {
          prepared.insert(key, QtFuture::makeReadyFuture(*it));
          continue;
        }
      }
      const QString path = e.sourcePath;
      const std::optional<MMRect> crop = e.crop;
      prepared.insert(key, QtConcurrent::run(&pool, [path, crop, renditions = renditions_] {
                        return assetBytes(path, crop, renditions);
                      }));
    }
  }
  QStringList sections;
  for (int i = 0; i < total; ++i) {
    sections << renderPage(pages[static_cast<size_t>(i)], assetsDir, lastIndex, cache, &prepared);
    if (progress && !progress(i + 1, total)) {
      pool.clear();
      pool.waitForDone();
      return QStringLiteral("任务已取消");
    }
  }
  const MMSize m = spec_.trim.mediaMM();
  const MMRect b = spec_.trim.bleedRect();
  const QString title = spec_.title.toHtmlEscaped();
  QStringList doc;
  doc << QStringLiteral("<!doctype html>") << QStringLiteral("<html lang=\"zh-Hans\">") << QStringLiteral("<head>")
      << QStringLiteral("<meta charset=\"utf-8\">")
      << QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">")
      << QStringLiteral("<title>%1 · Orvane Portfolio</title>").arg(title);
  doc << QStringLiteral("<style>\n"
                        "@page { size: %1 %2; margin: 0; }\n"
                        "* { box-sizing: border-box; margin: 0; padding: 0; }\n"
                        "html, body { background: #e9e7e1; }\n"
                        "body { font-family: \"PingFang SC\", \"Hiragino Sans GB\", sans-serif; }\n"
                        ".toolbar { position: sticky; top: 0; z-index: 50; display: flex; align-items: center; "
                        "gap: 16px; padding: 10px 18px; background: rgba(20,20,18,.86); color: #f2efe9; "
                        "font-size: 12px; letter-spacing: .04em; backdrop-filter: blur(8px); }\n"
                        ".toolbar .title { font-weight: 600; }\n"
                        ".toolbar .spacer { flex: 1; }\n"
                        ".toolbar button { background: transparent; border: 1px solid #55534c; color: #f2efe9; "
                        "border-radius: 6px; padding: 4px 10px; font-size: 12px; cursor: pointer; }\n"
                        ".deck { display: flex; flex-direction: column; align-items: center; gap: 24px; "
                        "padding: 24px 0 48px; scroll-snap-type: y mandatory; }\n"
                        ".page { position: relative; width: %1; height: %2; overflow: hidden; background: #F5F1E8; "
                        "box-shadow: 0 12px 32px rgba(0,0,0,.28); scroll-snap-align: start; page-break-after: always; "
                        "-webkit-print-color-adjust: exact; print-color-adjust: exact; "
                        "text-rendering: geometricPrecision; }\n"
                        ".page-bg, .plate { position: absolute; display: block; }\n"
                        ".page-bg { left: %3; top: %4; width: %5; height: %6; object-fit: cover; }\n"
                        ".ln { position: absolute; white-space: nowrap; }\n"
                        ".rule { position: absolute; }\n"
                        ".scrim { position: absolute; pointer-events: none; }\n"
                        ".marks { position: absolute; inset: 0; width: %1; height: %2; z-index: 30; "
                        "pointer-events: none; }\n"
                        "@media print {\n"
                        "  .toolbar, .deck { gap: 0; padding: 0; }\n"
                        "  .page { box-shadow: none; margin: 0; }\n"
                        "  body { background: #fff; }\n"
                        "}\n"
                        "</style>")
             .arg(mm(m.width), mm(m.height), mm(b.x), mm(b.y), mm(b.width), mm(b.height));
  doc << QStringLiteral("</head>") << QStringLiteral("<body>") << QStringLiteral("<div class=\"toolbar\">")
      << QStringLiteral("  <span class=\"title\">%1</span>").arg(title)
      << QStringLiteral("  <span id=\"pageno\">01 / %1</span>").arg(total)
      << QStringLiteral("  <span class=\"spacer\"></span>")
      << QStringLiteral("  <span>←/→ 或空格翻页 · Esc 退出全屏 · 浏览器可直接打印</span>")
      << QStringLiteral("  <button id=\"btn-print\">打印 / 导出 PDF</button>") << QStringLiteral("</div>")
      << QStringLiteral("<main class=\"deck\" id=\"deck\">") + sections.join(u'\n') + QStringLiteral("</main>")
      << QString::fromUtf8(kScript) << QStringLiteral("</body>") << QStringLiteral("</html>");
  QSaveFile file(QDir(previewDir).filePath(QStringLiteral("index.html")));
  if (!file.open(QIODevice::WriteOnly) || file.write((doc.join(u'\n') + u'\n').toUtf8()) < 0 || !file.commit())
    return QStringLiteral("写入失败：") + file.fileName();
  return std::nullopt;
}
