#include "ReviewPhotoPane.h"

#include "ReviewPhotoImage.h"
#include "ReviewStackPaths.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ReviewPhotoPane {

namespace {

QColor gray(qreal alpha) { return QColor::fromRgbF(0.557f, 0.557f, 0.576f, float(alpha)); }

// N is the progress in whole percent, cut (0.999 gives 99).
int percent(qreal progress) { return static_cast<int>(progress * 100); }

}  // namespace

State stateOf(const ReviewPhotoImage& photo) {
  State state;
  state.status = photo.status();
  state.isLibraryPhoto = ReviewStackPaths::isApplePhotoAsset(photo.stack());
  if (state.status.kind == ReviewPhotoStatus::Kind::unavailable) state.offlineVolume = photo.offlineVolumeName();
  return state;
}

QString badgeText(const ReviewPhotoStatus& status) {
  if (status.kind == ReviewPhotoStatus::Kind::cloudUnavailablePreviewOnly) {
    return QStringLiteral("仅本地低清预览 · 系统相册清晰图暂不可用");
  }
  if (status.kind != ReviewPhotoStatus::Kind::downloadingCloud) return {};
  if (status.progress <= 0.02) return QStringLiteral("正在加载清晰图…");
  return QStringLiteral("正在加载清晰图 %1%").arg(percent(status.progress));
}

QString downloadText(const ReviewPhotoStatus& status) {
  if (status.kind != ReviewPhotoStatus::Kind::downloadingCloud) return {};
  if (status.progress <= 0.02) return QStringLiteral("正在从系统相册加载清晰图…");
  return QStringLiteral("正在从系统相册加载清晰图 %1%").arg(percent(status.progress));
}

QString unavailableText(const State& state) {
  if (state.offlineVolume) return QStringLiteral("外接盘「%1」未连接").arg(*state.offlineVolume);
  return state.status.reason;
}

QString unavailableSymbol(const State& state) {
  if (state.offlineVolume) return QStringLiteral("externaldrive.badge.xmark");
  return state.isLibraryPhoto ? QStringLiteral("icloud.slash") : QStringLiteral("photo.badge.exclamationmark");
}

bool spins(const State& state, bool hasFrame, bool showsProgress) {
  if (hasFrame) return state.status.kind == ReviewPhotoStatus::Kind::downloadingCloud;
  return showsProgress && state.status.kind != ReviewPhotoStatus::Kind::unavailable;
}

void paintWithoutFrame(QPainter& painter, const QRectF& pane, const State& state, bool showsProgress, int spinnerLead) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (state.status.kind == ReviewPhotoStatus::Kind::unavailable) {
    // The symbol over the message, 8 apart, centred in the pane.
    const bool drive = state.offlineVolume.has_value();
    const QFont font = DS::Font::system(drive ? 11.5 : 11, QFont::Medium);
    const QRectF room(pane.left() + 16, 0, std::max<qreal>(pane.width() - 32, 10), 10000);
    const QRectF text = QFontMetricsF(font).boundingRect(room, Qt::AlignHCenter | Qt::TextWordWrap, unavailableText(state));
    const qreal height = 22 + 8 + text.height();
    const qreal top = pane.center().y() - height / 2;
    SymbolRegistry::paint(painter, QRectF(pane.center().x() - 11, top, 22, 22), unavailableSymbol(state), gray(0.78));
    painter.setFont(font);
    painter.setPen(gray(drive ? 0.88 : 0.84));
    painter.drawText(QRectF(room.left(), top + 30, room.width(), text.height() + 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     unavailableText(state));
  } else if (showsProgress) {
    const QString line = downloadText(state.status);
    const QFont font = DS::Font::system(10, QFont::Medium);
    const qreal lineHeight = line.isEmpty() ? 0 : 8 + QFontMetricsF(font).height();
    const qreal top = pane.center().y() - (16 + lineHeight) / 2;
    DSActivitySpinner::paint(painter, QRectF(pane.center().x() - 8, top, 16, 16), gray(0.7), spinnerLead);
    if (!line.isEmpty()) {
      painter.setFont(font);
      painter.setPen(gray(0.82));
      painter.drawText(QRectF(pane.left(), top + 16 + 8, pane.width(), lineHeight - 8), Qt::AlignHCenter | Qt::AlignTop, line);
    }
  }
  painter.restore();
}

void paintBadge(QPainter& painter, const QRectF& image, const ReviewPhotoStatus& status, int spinnerLead) {
  const QString text = badgeText(status);
  if (text.isEmpty()) return;
  const bool downloading = status.kind == ReviewPhotoStatus::Kind::downloadingCloud;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = DS::Font::system(9.5, QFont::Medium);
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
  const qreal lead = downloading ? 10 + 5 : 9 + 4;  // the mini spinner or the symbol, and the gap
  const qreal height = 4 + QFontMetricsF(font).height() + 4;
  const QRectF pill(image.left() + 10, image.bottom() - 10 - height, 8 + lead + textWidth + 8, height);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, downloading ? 0.62f : 0.64f));
  painter.drawRoundedRect(pill, height / 2, height / 2);
  const QColor ink = downloading ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.92f);
  const QRectF mark(pill.left() + 8, pill.center().y() - 5, 10, 10);
  if (downloading) {
    DSActivitySpinner::paint(painter, mark, ink, spinnerLead);
  } else {
    SymbolRegistry::paint(painter, mark.adjusted(0.5, 0.5, -0.5, -0.5), QStringLiteral("icloud.slash"), ink);
  }
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(QRectF(pill.left() + 8 + lead, pill.top(), textWidth + 2, pill.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.restore();
}

}  // namespace ReviewPhotoPane
