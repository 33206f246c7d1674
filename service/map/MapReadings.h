#pragma once

#include "index/ServiceContext.h"

#include <opencv2/core.hpp>

namespace orvane {

class Job;

// The map's two background readings, each run as a job.
//
// Positions: every online display photo without one that was not read since it last
// changed is read with exiv2 (its EXIF and XMP, then its and its RAW twin's XMP sidecars);
// what is found goes into the index. Progress counts photos read and positions found.
void readMapPositions(ServiceContext& context, Job& job);

// AI reading: every online located display photo without a current reading is looked at once:
// the scene classifier gives still unclassified photos their category, and the picture's
// sharpness is measured. Unreadable photos are recorded as read, without results.
void readMapScenes(ServiceContext& context, Job& job);

// 0 to 100 from the variance of the Laplacian of the picture (half marks at 300), at most
// 640 pixels on the long side; one decimal.
double sharpnessScore(const cv::Mat& bgr);

}  // namespace orvane
