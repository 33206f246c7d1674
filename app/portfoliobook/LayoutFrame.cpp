#include "portfoliobook/LayoutFrame.h"

#include "portfoliobook/PortfolioFontResolver.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace PortfolioLayout {

MMRect contentRect(const PortfolioBookSpec& spec, const PortfolioTheme& theme) {
  const MMPoint t = spec.trim.trimOrigin();
  return {t.x + theme.marginLeft, t.y + theme.marginTop, spec.trim.widthMM - theme.marginLeft - theme.marginRight,
          spec.trim.heightMM - theme.marginTop - theme.marginBottom};
}

MMRect mediaRect(const PortfolioBookSpec& spec) { return spec.trim.mediaRect(); }
MMRect bleedRect(const PortfolioBookSpec& spec) { return spec.trim.bleedRect(); }

PageElement makeText(const MMRect& rect, const QStringList& lines, FontFamily family, int weight, double sizePT,
                     double trackingPT, const QString& colorHex, Align align, double lineHeight) {
  const double pitch = sizePT * lineHeight / kMMToPt;
  std::optional<QFont> font;  // left-aligned lines need no measuring
  std::vector<TextLine> placed;
  placed.reserve(static_cast<size_t>(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& s = lines[i];
    double x = rect.x;
    if (align != Align::left) {
      if (!font) font = PortfolioFontResolver::font(family, weight, sizePT, trackingPT);
      const double wMM = s.isEmpty() ? 0 : PortfolioFontResolver::measureWidth(s, *font, trackingPT) / kMMToPt;
      x = align == Align::center ? rect.x + std::max((rect.width - wMM) / 2, 0.0) : rect.maxX() - wMM;
    }
    placed.push_back({s, x, rect.y + static_cast<double>(i) * pitch, sizePT, weight, trackingPT, colorHex, align,
                      family});
  }
  return PageElement::text(rect, std::move(placed));
}

PageElement makeLine(const MMRect& rect, const QString& line, FontFamily family, int weight, double sizePT,
                     double trackingPT, const QString& colorHex, Align align, double lineHeight) {
  return makeText(rect, QStringList{line}, family, weight, sizePT, trackingPT, colorHex, align, lineHeight);
}

std::optional<MMRect> cropFill(int sourceW, int sourceH, double targetW, double targetH) {
  if (sourceW < 1 || sourceH < 1 || !(targetW > 0) || !(targetH > 0)) return std::nullopt;
  const double s = std::max(targetW / sourceW, targetH / sourceH);
  const double cw = std::min(targetW / s / sourceW, 1.0);
  const double ch = std::min(targetH / s / sourceH, 1.0);
  return MMRect{(1 - cw) / 2, (1 - ch) / 2, cw, ch};
}

PageElement workImage(const PortfolioWork& work, const MMRect& rect) {
  return PageElement::image(rect, work.path, cropFill(work.pixelWidth, work.pixelHeight, rect.width, rect.height));
}

QString printedName(const PortfolioWork& work) {
  const QString name = work.id.section(u'/', -1);
  return name.isEmpty() ? work.id : name;
}

QString focalText(double focalMM) { return QString::number(static_cast<qint64>(std::round(focalMM))) + u"mm"_s; }

QString apertureText(double aperture) { return u"f/"_s + QString::asprintf("%.1f", aperture); }

QString numbered(const char* format, int number) { return QString::asprintf(format, number); }

std::optional<QString> timeString(const std::optional<QString>& iso) {
  if (!iso || iso->size() < 19) return std::nullopt;
  return iso->right(8);
}

std::optional<QString> dateCompact(const std::optional<QString>& iso) {
  if (!iso || iso->size() < 10) return std::nullopt;
  return iso->left(10).replace(u'-', u'.');
}

std::vector<TextLineSpec> captionLines(const PortfolioWork& work, int number, FontFamily titleFamily) {
  std::vector<TextLineSpec> lines;
  lines.push_back(
      {numbered("No. %02d", number) + u" · "_s + printedName(work), titleFamily, 8, 400, 0.02, {}, Align::left});
  QStringList technical;
  if (work.focalMM) technical << focalText(*work.focalMM);
  if (work.aperture) technical << apertureText(*work.aperture);
  if (work.iso) technical << u"ISO "_s + QString::number(*work.iso);
  if (auto time = timeString(work.captureISO)) technical << *time;
  if (!technical.isEmpty()) lines.push_back({technical.join(u" · "_s), FontFamily::latin, 7.5, 400, 0.06, {}, Align::left});
  QStringList where;
  if (work.place) where << *work.place;
  if (auto date = dateCompact(work.captureISO)) where << *date;
  if (!where.isEmpty()) lines.push_back({where.join(u" · "_s), FontFamily::latin, 7.5, 400, 0.06, {}, Align::left});
  return lines;
}

PageElement makeCaptionElement(const PortfolioWork& work, int number, const MMRect& rect,
                               const PortfolioTheme& theme, FontFamily family) {
  std::vector<TextLine> placed;
  double y = rect.y;
  for (const TextLineSpec& spec : captionLines(work, number, family)) {
    placed.push_back({spec.string, rect.x, y, spec.sizePT, spec.weight, spec.trackingPT,
                      spec.color.value_or(theme.sub), spec.align, spec.family});
    y += spec.sizePT * 1.7 / kMMToPt;
  }
  return PageElement::text(rect, std::move(placed));
}

PageElement pageNumberElement(int number, const QString& style, const PortfolioTheme& theme,
                              const PortfolioBookSpec& spec) {
  const MMPoint t = spec.trim.trimOrigin();
  const double W = spec.trim.widthMM;
  const double H = spec.trim.heightMM;
  MMRect rect;
  if (style == u"frame"_s) rect = {t.x + W - 16 - 30, t.y + 16, 30, 6};
  else if (style == u"grid"_s) rect = {t.x + W - theme.marginRight - 30, t.y + 4, 30, 6};
  else rect = {t.x + W - theme.marginRight - 20, t.y + H - 16, 20, 6};
  return PageElement::pageNumber(rect, number, style);
}

}  // namespace PortfolioLayout
