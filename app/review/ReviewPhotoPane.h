#pragma once

#include "ReviewPhotoStatus.h"

#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class ReviewPhotoImage;

// What every pane of a review photo draws of its loading (the deck's cards, the day grid's
// tiles and hero card, the summary's tiles). Without a frame: why the photo cannot be shown
// (a drive not connected, an unreadable file, a system-library photo out of reach), or, where
// the pane shows progress, a small spinner with the download's progress under it. Over a
// frame, in its bottom-leading corner: the badge of a download under way (with a mini
// spinner) or of a photo that shows only its local preview.
namespace ReviewPhotoPane {

struct State {
  ReviewPhotoStatus status;
  bool isLibraryPhoto = false;
  std::optional<QString> offlineVolume;  // the unmounted drive the photo lies on
};
State stateOf(const ReviewPhotoImage& photo);

// "正在加载清晰图 N%", "正在加载清晰图…", "仅本地低清预览 · 系统相册清晰图暂不可用", or empty.
QString badgeText(const ReviewPhotoStatus& status);
// Under the spinner while a photo downloads without a preview: "正在从系统相册加载清晰图 N%"
// past 2 %, else with an ellipsis; empty otherwise.
QString downloadText(const ReviewPhotoStatus& status);
// "外接盘「name」未连接" for a photo on an unmounted drive, else the status's reason.
QString unavailableText(const State& state);
QString unavailableSymbol(const State& state);
// Whether the pane draws a spinner now (one without a frame, or the badge's mini one).
bool spins(const State& state, bool hasFrame, bool showsProgress);

// Over the placeholder of a pane without a frame.
void paintWithoutFrame(QPainter& painter, const QRectF& pane, const State& state, bool showsProgress, int spinnerLead);
// The badge over the image's bottom-leading corner, when the status has one.
void paintBadge(QPainter& painter, const QRectF& image, const ReviewPhotoStatus& status, int spinnerLead);

}  // namespace ReviewPhotoPane
