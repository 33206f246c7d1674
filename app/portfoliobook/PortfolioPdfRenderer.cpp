#include "portfoliobook/PortfolioPdfRenderer.h"

#include "portfoliobook/PainterCanvas.h"
#include "portfoliobook/PortfolioHtmlRenderer.h"
#include "portfoliobook/PortfolioPagePainter.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QPDFObjectHandle box(double llx, double lly, double urx, double ury) {
  return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(llx, lly, urx, ury));
}

// Qt embeds only the glyphs a book uses but names the fonts as whole faces; readers and
// preflight tools know a subset by the six-letter tag before its name.
QString subsetTag(const std::string& name) {
  quint32 hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  QString tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag += QChar(u'A' + static_cast<char16_t>(hash % 26));
  return tag;
}

void tagFontSubsets(QPDF& pdf) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isDictionary()) continue;
    const char* key = object.getKey("/Type").isNameAndEquals("/FontDescriptor") ? "/FontName"
                      : object.getKey("/Type").isNameAndEquals("/Font")         ? "/BaseFont"
                                                                                : nullptr;
    if (!key || !object.getKey(key).isName()) continue;
    const std::string name = object.getKey(key).getName().substr(1);
    if (name.find('+') != std::string::npos) continue;
    // Type 0 fonts and their descendants are subsets here; standard fonts are never embedded.
    QPDFObjectHandle subtype = object.getKey("/Subtype");
    if (key == std::string("/BaseFont") && !subtype.isNameAndEquals("/Type0") &&
        !subtype.isNameAndEquals("/CIDFontType2") && !subtype.isNameAndEquals("/TrueType"))
      continue;
    object.replaceKey(key, QPDFObjectHandle::newName("/" + subsetTag(name).toStdString() + "+" + name));
  }
}

// The stand-in of a photo: an image of 4 × 1 pixels, which no photo of a book is drawn as.
// Qt writes each drawn image once, in drawing order, so the n-th stand-in object is photo n.
QImage standIn() {
  QImage image(4, 1, QImage::Format_RGB32);
  image.fill(Qt::gray);
  return image;
}

// Replaces the stand-in images, in object order, with the photos' JPEGs; false unless every
// photo found its stand-in.
bool embedJpegs(QPDF& pdf, const std::vector<QByteArray>& jpegs) {
  std::vector<QPDFObjectHandle> standIns;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isStream()) continue;
    QPDFObjectHandle dict = object.getDict();
    if (dict.getKey("/Subtype").isNameAndEquals("/Image") && dict.getKey("/Width").isInteger() &&
        dict.getKey("/Width").getIntValue() == 4 && dict.getKey("/Height").isInteger() &&
        dict.getKey("/Height").getIntValue() == 1)
      standIns.push_back(object);
  }
  if (standIns.size() != jpegs.size()) return false;
  std::sort(standIns.begin(), standIns.end(),
            [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjectID() < b.getObjectID(); });
  for (size_t id = 0; id < jpegs.size(); ++id) {
    QBuffer buffer(const_cast<QByteArray*>(&jpegs[id]));
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer, "jpeg").size();
    if (!size.isValid()) return false;
    QPDFObjectHandle dict = standIns[id].getDict();
    standIns[id].replaceStreamData(std::string(jpegs[id].constData(), static_cast<size_t>(jpegs[id].size())),
                                   QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(size.width()));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(size.height()));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.removeKey("/SMask");
    dict.removeKey("/Decode");
  }
  return true;
}

bool writeEmptyPdf(const QString& path) {
  try {
    QPDF pdf;
    pdf.emptyPDF();
    // The writer keeps the name's pointer (its messages read it): the bytes must outlive it.
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    writer.write();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool PortfolioPdfRenderer::setPrintBoxes(const QString& path, const PortfolioTrim& trim,
                                         const std::vector<QByteArray>* jpegs) {
  const MMSize m = trim.mediaMM();
  const MMRect b = trim.bleedRect();
  const MMRect t = trim.trimRect();
  const double k = kMMToPt;
  const QString temp = path + QStringLiteral(".boxes");
  try {
    QPDF pdf;
    const QByteArray source = QFile::encodeName(path);
    pdf.processFile(source.constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      QPDFObjectHandle object = page.getObjectHandle();
      object.replaceKey("/MediaBox", box(0, 0, m.width * k, m.height * k));
      object.replaceKey("/BleedBox", box(b.x * k, (m.height - b.maxY()) * k, b.maxX() * k, (m.height - b.y) * k));
      object.replaceKey("/TrimBox", box(t.x * k, (m.height - t.maxY()) * k, t.maxX() * k, (m.height - t.y) * k));
      object.removeKey("/CropBox");
    }
    tagFontSubsets(pdf);
    if (jpegs && !embedJpegs(pdf, *jpegs)) return false;
    // The writer keeps the name's pointer (its messages read it): the bytes must outlive it.
    const QByteArray target = QFile::encodeName(temp);
    QPDFWriter writer(pdf, target.constData());
    writer.write();
  } catch (const std::exception&) {
    QFile::remove(temp);
    return false;
  }
  if (!QFile::exists(temp)) return false;
  QFile::remove(path);
  return QFile::rename(temp, path);
}

std::optional<QString> PortfolioPdfRenderer::render(const std::vector<PortfolioPage>& pages, const QString& path,
                                                    const Progress& progress, Previews* previews) const {
  {
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return QStringLiteral("写入失败：无法创建文件写入器：") + path;
  }
  if (pages.empty()) {
    if (!writeEmptyPdf(path)) return QStringLiteral("写入失败：无法创建文件写入器：") + path;
    return std::nullopt;
  }
  const MMSize media = spec_.trim.mediaMM();
  // Qt keeps page sizes in whole points; the page is made a little taller, drawn from its
  // bottom up, and the box pass then sets the exact media box.
  const double widthPt = media.width * kMMToPt;
  const double heightPt = media.height * kMMToPt;
  const QSizeF qtSize(std::ceil(widthPt), std::ceil(heightPt));
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setCreator(QString());
  writer.setPageLayout(QPageLayout(QPageSize(qtSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                   QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  QPainter painter;
  if (!painter.begin(&writer)) return QStringLiteral("PDF 上下文失败：无法创建 PDF 上下文");
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const int total = static_cast<int>(pages.size());
  const int lastIndex = pages.back().index;
  // Photos are decoded and made JPEGs a few pages ahead on all cores while the writer, which is
  // serial, paints. The writer draws each as a tiny marked stand-in; the box pass puts the JPEG
  // itself in its place, so the photo is compressed once and never again by the PDF engine.
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  using Decoded = PortfolioPagePainter::PrintAndPreview;
  std::map<const PageElement*, QFuture<Decoded>> decoding;
  std::vector<QByteArray> jpegs;
  const PortfolioBookSpec& spec = spec_;
  const PortfolioImageLoader::Renditions& renditions = renditions_;
  QSet<QString> previewsAsked;
  auto schedule = [&](int page) {
    if (page >= total) return;
    for (const PageElement& e : pages[static_cast<size_t>(page)].elements) {
      if (e.kind != PageElement::Kind::image) continue;
      // The first plate of each photo and crop also makes its preview.
      bool withPreview = false;
      if (previews) {
        const QString key = PortfolioHtmlRenderer::cacheKey(e.sourcePath, e.crop);
        withPreview = !previewsAsked.contains(key);
        previewsAsked.insert(key);
      }
      decoding.emplace(&e, QtConcurrent::run(&pool, [&e, &spec, &renditions, withPreview]() -> Decoded {
        if (withPreview) return PortfolioPagePainter::printAndPreviewJpegs(e, spec, renditions);
        return PortfolioPagePainter::printPhoto(e, spec, renditions);
      }));
    }
  };
  constexpr int kAhead = 6;
  for (int i = 0; i < kAhead; ++i) schedule(i);
  const auto takeImage = [&](const PageElement& e) {
    const auto it = decoding.find(&e);
    const Decoded decoded = it == decoding.end() ? PortfolioPagePainter::printPhoto(e, spec, renditions) : it->second.result();
    if (it != decoding.end()) decoding.erase(it);
    if (previews && !decoded.preview.isEmpty())
      previews->insert(PortfolioHtmlRenderer::cacheKey(e.sourcePath, e.crop), decoded.preview);
    const QByteArray& jpeg = decoded.print;
    // No JPEG of it could be made: the decoded photo is drawn as it is.
    if (jpeg.isEmpty()) return decoded.printFallback;
    jpegs.push_back(jpeg);
    return standIn();
  };
  for (int i = 0; i < total; ++i) {
    schedule(i + kAhead);
    if (i > 0) writer.newPage();
    painter.save();
    painter.translate(0, qtSize.height() - heightPt);
    PainterCanvas canvas(painter, media);
    PortfolioPagePainter::draw(pages[static_cast<size_t>(i)], spec_, lastIndex, canvas, takeImage);
    painter.restore();
    if (progress && !progress(i + 1, total)) {
      pool.clear();
      pool.waitForDone();
      painter.end();
      QFile::remove(path);
      return QStringLiteral("任务已取消");
    }
  }
  if (!painter.end()) return QStringLiteral("写入失败：") + path;
  if (!setPrintBoxes(path, spec_.trim, &jpegs)) {
    QFile::remove(path);
    return QStringLiteral("写入失败：") + path;
  }
  return std::nullopt;
}
