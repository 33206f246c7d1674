#include "DSInkAudit.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c) {
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QString describe(const QWidget* w) {
  QStringList parts;
  for (const QWidget* at = w; at && parts.size() < 6; at = at->parentWidget()) {
    const QString name = at->objectName();
    parts << QString::fromLatin1(at->metaObject()->className()) + (name.isEmpty() ? QString() : QLatin1Char('#') + name);
  }
  return parts.join(QStringLiteral(" < "));
}

// The colour most of a rectangle's pixels have: the ground a text is painted on. Grounds carry
// grain and gradients, so colours count by their neighbourhood, and the ground is the mean of
// the largest one.
QColor dominant(const QImage& image, const QRect& r) {
  struct Bucket {
    int count = 0;
    qint64 red = 0, green = 0, blue = 0;
  };
  std::unordered_map<QRgb, Bucket> buckets;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = line[x];
      Bucket& b = buckets[qRgb(qRed(c) >> 4, qGreen(c) >> 4, qBlue(c) >> 4)];
      ++b.count;
      b.red += qRed(c), b.green += qGreen(c), b.blue += qBlue(c);
    }
  }
  const Bucket* best = nullptr;
  for (const auto& [key, b] : buckets) {
    if (!best || b.count > best->count) best = &b;
  }
  if (!best || best->count == 0) return Qt::black;
  return QColor(int(best->red / best->count), int(best->green / best->count), int(best->blue / best->count));
}

// The pixel of a rectangle that stands out most from its ground: the core of a painted text.
QColor strongest(const QImage& image, const QRect& r, const QColor& ground) {
  QColor best = ground;
  double ratio = 1;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = QColor::fromRgb(line[x] | 0xff000000u);
      if (const double k = DSInkAudit::contrast(c, ground); k > ratio) ratio = k, best = c;
    }
  }
  return best;
}

// A colour of its own (the accent, a warning's orange), not a grey of the label inks: the same
// in both appearances, and no label ink that could be left in the other's.
bool chromatic(const QColor& c) { return c.hslSaturationF() > 0.35 && c.lightnessF() > 0.08 && c.lightnessF() < 0.92; }

// What a text needs by its ink: the label colour 4.5:1, the secondary 3:1, a faint or disabled
// one, or one in a colour of its own, just to stand out.
double neededFor(const QColor& ink, bool enabled) {
  if (chromatic(ink)) return 1.3;
  if (!enabled || ink.alphaF() < 0.4) return 1.5;
  return ink.alphaF() < 0.7 ? 3.0 : 4.5;
}

QString shownText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty() || (label->pixmap().isNull() == false)) return {};
    if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
      QTextDocument doc;
      doc.setHtml(label->text());
      return doc.toPlainText();
    }
    return label->text();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return {};
}

void readWindow(QWidget* window, std::vector<DSInkAudit::Reading>& out) {
  const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal dpr = shot.devicePixelRatio();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != window) continue;
    const QString text = shownText(w).trimmed();
    if (text.isEmpty()) continue;
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    // Only what the window shows of it: its ancestors clip it.
    QRect shown = inWindow;
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
      shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    shown &= window->rect();
    if (shown.width() < 6 || shown.height() < 6) continue;
    const QRect px(QPoint(int(shown.left() * dpr), int(shown.top() * dpr)),
                   QSize(int(shown.width() * dpr), int(shown.height() * dpr)));
    const QRect area = px & shot.rect();
    if (area.isEmpty()) continue;
    DSInkAudit::Reading r;
    r.where = describe(w);
    r.text = text.left(40);
    r.rect = shown;
    r.ground = dominant(shot, area);
    // A label or a field paints its text in its palette's ink; a button may paint its own.
    QColor ink;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w)) {
      const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
      ink = w->palette().color(group, w->foregroundRole());
      r.needed = neededFor(ink, w->isEnabled());
      // Over a coloured ground (a photo's wash, a tinted fill) a label reads at 3:1.
      if (chromatic(r.ground)) r.needed = std::min(r.needed, 3.0);
      r.ink = DSInkAudit::over(ink, r.ground);
    } else {
      r.ink = strongest(shot, area, r.ground);
      r.needed = chromatic(r.ink) || chromatic(r.ground) ? 1.3 : w->isEnabled() ? 3.0 : 1.5;
    }
    r.ratio = DSInkAudit::contrast(r.ink, r.ground);
    out.push_back(r);
  }
}

}  // namespace

double DSInkAudit::contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor DSInkAudit::over(const QColor& ink, const QColor& ground) {
  const double a = ink.alphaF();
  auto mix = [a](double i, double g) { return i * a + g * (1 - a); };
  return QColor::fromRgbF(float(mix(ink.redF(), ground.redF())), float(mix(ink.greenF(), ground.greenF())),
                          float(mix(ink.blueF(), ground.blueF())));
}

std::vector<DSInkAudit::Reading> DSInkAudit::readings(QWidget* window) {
  std::vector<Reading> out;
  if (window && window->isVisible()) readWindow(window->window(), out);
  return out;
}

std::vector<DSInkAudit::Reading> DSInkAudit::faults(QWidget* window) {
  std::vector<Reading> all = readings(window);
  std::erase_if(all, [](const Reading& r) { return r.ratio >= r.needed; });
  return all;
}
