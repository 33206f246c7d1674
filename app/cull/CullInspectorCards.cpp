#include "CullInspectorCards.h"

#include "CullHitMap.h"
#include "CullPainting.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"

#include "core/Paths.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSSurface.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace cullinspector {

namespace {

constexpr qreal kPad = 13;
constexpr qreal kRowGap = 10;

QColor withAlpha(QColor c, qreal opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

// The height of a text wrapped to `width`, with extra spacing between lines; paints it when
// a painter is given.
qreal wrapped(QPainter* p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              qreal lineSpacing) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  qreal y = 0;
  const QFontMetricsF metrics(font);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    line.setPosition(QPointF(0, y));
    y += metrics.height() + lineSpacing;
  }
  layout.endLayout();
  const qreal height = std::max<qreal>(y - lineSpacing, 0);
  if (p) {
    p->save();
    p->setPen(color);
    layout.draw(p, rect.topLeft());
    p->restore();
  }
  return height;
}

void scoreText(QPainter* p, qreal right, qreal centreY, double score, const QFont& font, const QColor& color) {
  if (!p) return;
  const QString text = QString::asprintf("%.0f", score);
  const qreal w = cullpaint::textWidth(font, text) + 1;
  cullpaint::text(*p, QRectF(right - w, centreY - 9, w, 18), text, font, color, Qt::AlignRight | Qt::AlignVCenter);
}

void specTile(QPainter* p, const QRectF& r, const QString& title, const QString& value, bool dark) {
  if (!p) return;
  cullpaint::rounded(*p, r, 9, DS::Color::subtleFill.withOpacity(0.75).resolve(dark));
  cullpaint::text(*p, QRectF(r.left() + 9, r.top() + 7, r.width() - 18, 11), title, DS::Font::system(8.5, QFont::Medium),
                  DS::System::tertiaryLabel.resolve(dark));
  cullpaint::text(*p, QRectF(r.left() + 9, r.top() + 7 + 11 + 2.5, r.width() - 18, 13),
                  value.isEmpty() ? QStringLiteral("—") : value,
                  DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced),
                  withAlpha(DS::System::label.resolve(dark), 0.9 / 0.85), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
}

}  // namespace

QString shortDateOnly(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("—") : trimmed;
}

QString compactFolderPath(const QString& path, const QString& home) {
  return Paths::abbreviatingHome(QFileInfo(path).path(), home);
}

QString compactFolderPath(const QString& path) { return compactFolderPath(path, Paths::home()); }

QString formatText(const QString& path, bool hasRaw) {
  if (hasRaw) return QStringLiteral("RAW + JPEG");
  const QString suffix = QFileInfo(QFileInfo(path).fileName()).suffix();
  return suffix.isEmpty() ? QStringLiteral("—") : suffix.toUpper();
}

qreal aiTechnicalCard(QPainter* p, const QRectF& rect, NativeCullStore& store, CullHitMap& hits, bool dark,
                      int spinLead) {
  const qreal left = rect.left() + kPad;
  const qreal width = rect.width() - 2 * kPad;
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  const CullGroup* group = store.currentGroup();
  const CullPhoto* best = group ? group->bestPhoto() : nullptr;
  const CullPhoto* current = store.currentPhoto();
  const bool analysed = group && group->analysis;

  // Measure first, then paint the surface under the rows.
  auto rows = [&](QPainter* painter) {
    qreal y = rect.top() + kPad;
    // Heading.
    if (painter) {
      const QColor accent = DS::Color::accent.resolve(dark);
      const QFont font = DS::Font::system(11, QFont::DemiBold);
      cullpaint::symbol(*painter, QPointF(left + 6, y + 9), 12, QStringLiteral("sparkles"), accent);
      cullpaint::text(*painter, QRectF(left + 16, y, 120, 18), QStringLiteral("AI 技术评估"), font, accent);
      cullpaint::Chip chip;
      chip.text = analysed ? QStringLiteral("已复核") : QStringLiteral("待复核");
      chip.font = DS::Font::system(9, QFont::DemiBold);
      chip.ink = analysed ? DS::Color::success.resolve(dark) : secondary;
      chip.fill = analysed ? DS::Color::success.withOpacity(0.12).resolve(dark) : DS::Color::subtleFill.resolve(dark);
      chip.height = 18;
      chip.padding = 7;
      cullpaint::chip(*painter, left + width - cullpaint::chipWidth(chip), y + 9, chip);
    }
    y += 18;
    if (!group || !best) {
      y += kRowGap;
      y += wrapped(painter, QRectF(left, y, width, 0), QStringLiteral("单张组无需连拍挑帧，可直接通过上方快捷键标记去留。"),
                   DS::Font::system(10), secondary, 0);
      return y + kPad - rect.top();
    }
    y += kRowGap;
    // Recommended frame.
    {
      const qreal cy = y + 9;
      if (painter) {
        const QFont label = DS::Font::system(9.5, QFont::DemiBold);
        const QString title = group->count < 2 ? QStringLiteral("当前画面") : QStringLiteral("推荐栈顶");
        const qreal lw = cullpaint::textWidth(label, title) + 1;
        cullpaint::text(*painter, QRectF(left, y, lw, 18), title, label, secondary);
        qreal x = left + lw + 6;
        x += cullsignals::paintVerdictChip(*painter, x, cy, best->aiVerdict(), false, dark) + 6;
        qreal right = left + width;
        if (best->analysisScore) {
          const QFont scoreFont = DS::Font::system(11, QFont::Bold, DS::Font::Design::Monospaced);
          scoreText(painter, right, cy, *best->analysisScore, scoreFont, cullverdict::tint(best->aiVerdict()).resolve(dark));
          right -= cullpaint::textWidth(scoreFont, QString::asprintf("%.0f", *best->analysisScore)) + 5;
        }
        cullpaint::text(*painter, QRectF(x, y, std::max<qreal>(right - x, 0), 18), best->fileName,
                        DS::Font::system(10, QFont::DemiBold), DS::System::label.resolve(dark),
                        Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
      }
      y += 18 + 7;
    }
    if (analysed) {
      y += wrapped(painter, QRectF(left, y, width, 0), group->bestReason, DS::Font::system(10), secondary, 2) + 7;
      const qreal bh = cullsignals::barsHeight(*best);
      if (painter) cullsignals::paintBars(*painter, QRectF(left, y, width, bh), *best, dark);
      y += bh;
      if (best->analysisReasons && !best->analysisReasons->isEmpty()) {
        y += 7;
        if (painter) cullsignals::paintReasons(*painter, left, y + 7.5, *best->analysisReasons, dark);
        y += 15;
      }
    } else {
      y += wrapped(painter, QRectF(left, y, width, 0),
                   QStringLiteral("端侧评估清晰度、曝光宽容度、眼部对焦与构图平衡，不改动原片。"), DS::Font::system(10),
                   secondary, 2.5);
      if (group->count >= 2) {
        y += 7;
        const QRectF button(left, y, width, 28);
        const bool busy = store.isAnalyzing();
        if (painter) {
          painter->save();
          if (busy) painter->setOpacity(0.6);
          QLinearGradient fill(button.topLeft(), button.topRight());
          fill.setColorAt(0, DS::Color::accent.withOpacity(0.92).resolve(dark));
          fill.setColorAt(1, DS::Color::accentDeep.withOpacity(0.96).resolve(dark));
          QPainterPath path;
          path.addRoundedRect(button, 14, 14);
          painter->setRenderHint(QPainter::Antialiasing);
          painter->fillPath(path, fill);
          const QFont font = DS::Font::system(11.5, QFont::DemiBold);
          const QString text = busy ? QStringLiteral("正在分析这一组…")
                                    : QStringLiteral("立即 AI 复核此组（%1 张）").arg(group->count);
          const qreal tw = cullpaint::textWidth(font, text) + 1;
          const qreal x = button.center().x() - (tw + 16) / 2;
          if (busy) {
            DSActivitySpinner::paint(*painter, QRectF(x - 1, button.center().y() - 6, 12, 12), Qt::white, spinLead);
          } else {
            cullpaint::symbol(*painter, QPointF(x + 5, button.center().y()), 11, QStringLiteral("wand.and.stars"),
                              Qt::white);
          }
          cullpaint::text(*painter, QRectF(x + 16, button.top(), tw, 28), text, font, Qt::white);
          painter->restore();
        }
        QPointer<NativeCullStore> target(&store);
        if (painter && !busy) {
          hits.add(QStringLiteral("analyze"), button, [target] {
            if (target && !target->isAnalyzing()) target->analyzeCurrentGroup();
          });
        }
        y += 28;
      }
    }
    // The current frame, when it is not the recommended one.
    if (current && current->path != best->path && analysed) {
      y += kRowGap;
      if (painter) painter->fillRect(QRectF(left, y, width, 0.5), DS::Color::hairline.resolve(dark));
      y += 0.5 + kRowGap;
      const qreal cy = y + 8;
      if (painter) {
        const QFont label = DS::Font::system(9.5, QFont::DemiBold);
        const qreal lw = cullpaint::textWidth(label, QStringLiteral("当前预览")) + 1;
        cullpaint::text(*painter, QRectF(left, y, lw, 16), QStringLiteral("当前预览"), label, secondary);
        cullsignals::paintVerdictChip(*painter, left + lw + 6, cy, current->aiVerdict(), true, dark);
        if (current->analysisScore) {
          scoreText(painter, left + width, cy, *current->analysisScore,
                    DS::Font::system(10, QFont::Bold, DS::Font::Design::Monospaced),
                    cullverdict::tint(current->aiVerdict()).resolve(dark));
        }
      }
      y += 16 + 6;
      const qreal bh = cullsignals::barsHeight(*current);
      if (painter) cullsignals::paintBars(*painter, QRectF(left, y, width, bh), *current, dark);
      y += bh;
    }
    return y + kPad - rect.top();
  };

  const qreal height = rows(nullptr);
  if (p) {
    const QRectF card(rect.left(), rect.top(), rect.width(), height);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, DS::Color::accentAmbient.resolve(dark));
    fill.setColorAt(1, DS::Color::cardFill.resolve(dark));
    QPainterPath path;
    path.addRoundedRect(card, 14, 14);
    p->fillPath(path, fill);
    p->restore();
    rows(p);
    cullpaint::rounded(*p, card, 14, QColor(), DS::Color::accentBorder.withOpacity(0.65).resolve(dark), 0.75);
  }
  return height;
}

qreal opticalMetadataCard(QPainter* p, const QRectF& rect, NativeCullStore& store, CullHitMap& hits, bool dark) {
  const CullPhoto* photo = store.currentPhoto();
  const qreal left = rect.left() + kPad;
  const qreal width = rect.width() - 2 * kPad;
  qreal height = 2 * kPad;
  if (photo) {
    height += 28 + kRowGap + (2 * 40 + 7) + kRowGap + (photo->hasRaw() ? 26 + kRowGap : 0) + 28;
  }
  if (!p) return height;
  const QRectF card(rect.left(), rect.top(), rect.width(), height);
  DSSurface::card(14, false).paintBackground(*p, card);
  DSSurface::card(14, false).paintOverlay(*p, card);
  if (!photo) return height;

  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  const QColor accent = DS::Color::accent.resolve(dark);
  qreal y = rect.top() + kPad;
  // Camera row.
  cullpaint::rounded(*p, QRectF(left, y, 28, 28), 8, DS::Color::subtleFill.resolve(dark));
  cullpaint::symbol(*p, QPointF(left + 14, y + 14), 12.5, QStringLiteral("camera.aperture"), accent);
  cullpaint::Chip size;
  size.text = photo->fileSizeText();
  size.font = DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced);
  size.ink = secondary;
  size.fill = DS::Color::subtleFill.resolve(dark);
  size.height = 20;
  size.padding = 7;
  const qreal sw = cullpaint::chipWidth(size);
  cullpaint::chip(*p, left + width - sw, y + 14, size);
  const QRectF names(left + 36, y, width - 36 - sw - 4, 28);
  cullpaint::text(*p, QRectF(names.left(), y, names.width(), 15),
                  photo->camera.isEmpty() ? QStringLiteral("未知设备") : photo->camera,
                  DS::Font::system(12, QFont::DemiBold), DS::System::label.resolve(dark));
  cullpaint::text(*p, QRectF(names.left(), y + 16.5, names.width(), 12),
                  photo->lens.isEmpty() ? photo->fileName : photo->lens, DS::Font::system(9.5), secondary,
                  Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
  y += 28 + kRowGap;
  // Spec tiles.
  const qreal tw = (width - 7) / 2;
  specTile(p, QRectF(left, y, tw, 40), QStringLiteral("文件名"), photo->fileName, dark);
  specTile(p, QRectF(left + tw + 7, y, tw, 40), QStringLiteral("分辨率"), photo->pixelText(), dark);
  specTile(p, QRectF(left, y + 47, tw, 40), QStringLiteral("拍摄时间"), shortDateOnly(photo->captureText()), dark);
  specTile(p, QRectF(left + tw + 7, y + 47, tw, 40), QStringLiteral("格式"), formatText(photo->path, photo->hasRaw()),
           dark);
  y += 2 * 40 + 7 + kRowGap;
  if (photo->hasRaw()) {
    const QRectF row(left, y, width, 26);
    cullpaint::rounded(*p, row, 8, DS::Color::accentSoft.withOpacity(0.6).resolve(dark));
    cullpaint::symbol(*p, QPointF(row.left() + 9 + 5, row.center().y()), 10, QStringLiteral("doc.badge.gearshape"), accent);
    cullpaint::text(*p, QRectF(row.left() + 9 + 16, row.top(), row.width() - 34, 26),
                    QStringLiteral("伴随原片：") + photo->rawName + QStringLiteral(" · ") +
                        QString::asprintf("%.1f MB", photo->rawSizeMb),
                    DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), secondary,
                    Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    y += 26 + kRowGap;
  }
  const QRectF reveal(left, y, width, 28);
  cullpaint::rounded(*p, reveal, 8, DS::Color::subtleFill.resolve(dark));
  cullpaint::symbol(*p, QPointF(reveal.left() + 9 + 5.5, reveal.center().y()), 10.5, QStringLiteral("folder"), accent);
  cullpaint::text(*p, QRectF(reveal.left() + 9 + 17, reveal.top(), reveal.width() - 9 - 17 - 24, 28),
                  compactFolderPath(photo->path), DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced),
                  secondary, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
  cullpaint::symbol(*p, QPointF(reveal.right() - 9 - 4.5, reveal.center().y()), 9, QStringLiteral("arrow.up.forward"),
                    DS::System::tertiaryLabel.resolve(dark));
  QPointer<NativeCullStore> target(&store);
  const CullPhoto shown = *photo;
  hits.add(QStringLiteral("reveal"), reveal, [target, shown] {
    if (target) target->reveal(shown);
  }, QStringLiteral("在文件管理器中定位：") + photo->path);
  return height;
}

}  // namespace cullinspector
