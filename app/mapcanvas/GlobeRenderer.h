#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include <qcoro/qcorotask.h>

namespace mapcanvas {

// A unit quaternion (x, y, z, w), single precision.
struct GlobeOrientation {
  float x = 0, y = 0, z = 0, w = 1;
};

// Draws the lit earth as a sphere from an equirectangular picture: for every pixel of the disk the
// point of the sphere it shows is found (a ray from the camera, or straight on for the flat
// picture), turned back into the globe's own frame and looked up in the picture. The geometry and
// light depend only on size and view, so they are kept while the globe turns; the lookups run in
// bands on the worker threads.
class GlobeRenderer {
 public:
  enum class Projection {
    perspective,   // camera 3.05 radii from the centre with the given vertical field of view
    orthographic,  // the disk straight on, touching the frame's shorter side
  };
  struct View {
    Projection projection = Projection::perspective;
    double fieldOfView = 40;  // degrees, perspective only
    bool lit = true;          // key and fill light with a faint sheen; off: the picture's own colour
  };

  static constexpr double kCameraDistance = 3.05;
  // The colour of the sea while no picture is loaded.
  static QColor fallbackColor();

  // 40° at progress 0 easing to 7.6° at 0.3 and beyond; a negative or undefined progress is 0.
  static double fieldOfViewForProgress(double progress);
  // Turns the globe so that latitude and longitude face the camera, north up.
  static GlobeOrientation orientation(double latitude, double longitude);
  // The coordinate to four decimals: a change below that does not turn the globe.
  static QString orientationKey(double latitude, double longitude);

  // Where the earth picture is looked for: beside the program, then the offline map data.
  static QStringList texturePaths();
  // The first picture of texturePaths() that decodes, as 32-bit RGB; null when none does.
  static QImage loadTexture(const QStringList& paths = texturePaths());
  // The picture for the whole program, once loaded; null before that.
  static std::shared_ptr<const QImage> sharedTexture();
  // Loads the shared picture on a worker thread the first time; a failed load is tried again by
  // the next caller.
  static QCoro::Task<std::shared_ptr<const QImage>> loadSharedTexture();

  // The picture and its halvings, each level half the one before in both directions (rounded up),
  // down to a few texels: where a pixel of the frame spans several texels, the level whose texels
  // are about a pixel is read, as a GPU's mipmaps would be. Made once per picture (the shared one
  // on its loading thread) and kept with it.
  using Levels = std::vector<QImage>;
  static std::shared_ptr<const Levels> levelsOf(const std::shared_ptr<const QImage>& texture);

  explicit GlobeRenderer(std::shared_ptr<const QImage> texture = nullptr);
  ~GlobeRenderer();
  void setTexture(std::shared_ptr<const QImage> texture) {
    if (texture != texture_) levels_.reset();
    texture_ = std::move(texture);
  }
  bool hasTexture() const { return texture_ && !texture_->isNull(); }

  // A transparent frame with the globe turned by `orientation`; premultiplied ARGB.
  QImage render(QSize size, GlobeOrientation orientation, const View& view);

 private:
  struct Geometry;
  // Makes the disk's bounds and bands for a new size or view; true when the bands are to be filled
  // again before they are drawn.
  bool prepareGeometry(QSize size, const View& view);

  std::shared_ptr<const QImage> texture_;
  std::shared_ptr<const Levels> levels_;  // made on the first frame that needs them
  std::unique_ptr<Geometry> geometry_;
  // The distances from the disk's centre at which the picture's smaller levels start, for the
  // disk and the picture's texels per radian they were found for.
  std::vector<float> levelDistances_;
  quint64 levelDistancesFor_ = 0;
  float levelDistancesTexels_ = 0;
  // The last frame, drawn over again once nobody else holds it.
  QImage frame_;
};

}  // namespace mapcanvas
