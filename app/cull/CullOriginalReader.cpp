/*
 * Decides whether a photo's original can be read from disk, and decodes its centre or the whole of
 * it. A path from localFile() goes to jpegSize(), and the upright size that returns goes to
 * centre(), while whole() needs the path alone. Each of these reads opens its own reader and
 * nothing is kept between them, so centre() checks the size again.
 */
#include "CullOriginalReader.h"

#include "CullPhoto.h"
#include "CullSession.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

// Knows a JPEG by its bytes, whatever its name; gives the picture as it is meant to be seen.
void readUpright(QImageReader& reader) {
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
}

// The Rotate90 bit is also set in the 270 degree turn and in the mirrored quarter turns, so one
// test covers every case that swaps width and height.
bool turnsSideways(const QImageReader& reader) {
  return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

}  // namespace

std::optional<QString> CullOriginalReader::localFile(const CullSession& session, const CullPhoto& photo) {
  if (photo.isRaw || session.folderPath.isEmpty() || !QDir::isAbsolutePath(photo.path)) return std::nullopt;
  // The session lists the photo; only its real file inside the real folder is read here.
  bool listed = false;
  for (const CullGroup& group : session.groups) {
    listed = std::any_of(group.photos.begin(), group.photos.end(), [&](const CullPhoto& p) { return p.path == photo.path; });
    if (listed) break;
  }
  if (!listed) return std::nullopt;
  const QFileInfo file(photo.path);
  // Resolves links and dot segments, and is empty when the file does not exist.
  const QString real = file.canonicalFilePath();
  const QString folder = QFileInfo(session.folderPath).canonicalFilePath();
  if (real.isEmpty() || folder.isEmpty() || !QFileInfo(real).isFile()) return std::nullopt;
  // The closing slash keeps a sibling out: without it /a/shoot2/x.jpg would pass for the folder
  // /a/shoot.
  if (!real.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))) return std::nullopt;
  return real;
}

std::optional<QSize> CullOriginalReader::jpegSize(const QString& file) {
  QImageReader reader(file);
  readUpright(reader);
  if (reader.format() != "jpeg") return std::nullopt;
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  // The reader reports the size as stored, before any turn: 6000 by 4000 becomes 4000 by 6000.
  if (turnsSideways(reader)) size.transpose();
  return size;
}

QRect CullOriginalReader::centredRect(const QSize& picture, const QSize& wanted) {
  auto side = [](int whole, int asked) {
    int part = std::clamp(asked, 1, whole);
    // Side 4000 with 1001 asked leaves 2999, which is odd, so the part grows to 1002 with margins
    // of 1499. The result can thus be one pixel more than asked.
    if ((whole - part) % 2 != 0) ++part;  // equal margins
    return std::min(part, whole);
  };
  const int w = side(picture.width(), wanted.width());
  const int h = side(picture.height(), wanted.height());
  return QRect((picture.width() - w) / 2, (picture.height() - h) / 2, w, h);
}

CullOriginalReader::Region CullOriginalReader::centre(const QString& file, const QSize& picture, const QSize& wanted) {
  const QRect shown = centredRect(picture, wanted);
  QImageReader reader(file);
  readUpright(reader);
  if (reader.format() != "jpeg") return {};
  // The clip applies to the picture as stored; a centred part stays centred when turned.
  const QSize stored = turnsSideways(reader) ? picture.transposed() : picture;
  // A file whose size no longer matches the one passed in gives an empty region.
  if (reader.size() != stored) return {};
  const QSize part = turnsSideways(reader) ? shown.size().transposed() : shown.size();
  // For an upright 4000 by 6000 and 1000 by 800 wanted, a turned file is clipped to 800 by 1000 at
  // (2600, 1500), and read() then turns that part upright.
  reader.setClipRect(QRect(QPoint((stored.width() - part.width()) / 2, (stored.height() - part.height()) / 2), part));
  QImage image = reader.read();
  if (image.isNull() || image.size() != shown.size()) return {};
  return {std::move(image), shown};
}

QImage CullOriginalReader::whole(const QString& file) {
  QImageReader reader(file);
  readUpright(reader);
  if (reader.format() != "jpeg") return {};
  return reader.read();
}
