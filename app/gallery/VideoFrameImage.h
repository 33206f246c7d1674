#pragma once

#include <QImage>
#include <QSize>

class QVideoFrame;

// A decoded video frame as a picture for painting. The planar and semi-planar 4:2:0 frames
// decoders hand out are converted here on the CPU, at most a whole step of subsampling above
// the size they are shown at: Qt's own conversion goes through a GPU context, which under a
// software renderer costs most of a second at first and tens of milliseconds a frame. Safe
// on any thread for those; other formats go through Qt's conversion and belong on the main
// thread (needsMainThread).
namespace VideoFrameImage {
// Whether this frame's format goes through Qt's own conversion.
bool needsMainThread(const QVideoFrame& frame);
// The frame upright (its rotation and mirroring applied), no smaller than `bound` where the
// source allows; the whole frame when `bound` is empty. Null for a frame that cannot be read.
QImage fromFrame(const QVideoFrame& frame, const QSize& bound = {});
}  // namespace VideoFrameImage
