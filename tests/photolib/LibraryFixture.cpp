/*
 * Sets up a throwaway photo library for a test, writes JPEGs and videos to import, builds the
 * creation requests that name them, and runs the command on the same library. Setting up only
 * fixes paths and clears environment variables; the library itself appears at the first opening.
 * Because the command is started with its configuration folder inside the same temporary folder, a
 * grant written here reaches both the library opened in the test and the command.
 */
#include "LibraryFixture.h"

#include "photolib/LibraryLocation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

using namespace photolib;

void LibraryFixture::SetUp() {
  ASSERT_TRUE(dir.isValid());
  libraryPath = dir.filePath("Photos Library.photoslibrary");
  accessFile = dir.filePath("config-home/orvane-photolib/access.json");  // where the command finds it
  sources = dir.filePath("sources");
  QDir().mkpath(sources);
  // Cleared before the test as well as after it, so a value inherited from the calling shell
  // cannot change a result.
  qunsetenv(LibraryLocation::kFaultsVariable);
  qunsetenv(LibraryLocation::kAuthorizationVariable);
}

void LibraryFixture::TearDown() {
  qunsetenv(LibraryLocation::kFaultsVariable);
  qunsetenv(LibraryLocation::kAuthorizationVariable);
}

PhotoLibrary::Options LibraryFixture::options(bool owner) const {
  PhotoLibrary::Options options;
  options.path = libraryPath;
  options.accessFile = accessFile;
  options.owner = owner;
  // The owner plays another application: what it adds is not the program's own.
  if (owner) options.application = QStringLiteral("org.orvane.photolib");
  return options;
}

// A failed opening is recorded as a test failure and gives null, so the caller must not use the
// pointer after that.
std::unique_ptr<PhotoLibrary> LibraryFixture::open(bool owner) {
  auto opened = PhotoLibrary::open(options(owner), PhotoLibrary::OpenMode::CreateIfMissing);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().description.toStdString());
  return opened.ok() ? std::move(opened.value()) : nullptr;
}

void LibraryFixture::grant(AuthorizationStatus status, const QStringList& limited) {
  // A failed assertion ends only this helper, not the test that called it.
  ASSERT_TRUE(AccessStore(accessFile).setGrant(PhotoLibrary::kApplicationId, {status, limited}));
}

// Makes the picture, then rewrites its orientation, then pads it. Padding comes last because
// rewriting the metadata changes the length: with padTo at 300 * 1024 a small picture ends at
// exactly 307200 bytes, and one already larger keeps its size.
QString LibraryFixture::photo(const QString& name, int width, int height, const fixtures::Exif& exif, int orientation,
                              qint64 padTo) {
  const QString path = sources + "/" + name;
  QByteArray bytes = fixtures::jpeg(width, height, exif);
  if (orientation != 1) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    image->readMetadata();
    // Starts from the fields already in the picture, since setExifData replaces the whole set and
    // would drop the date and place.
    Exiv2::ExifData data = image->exifData();
    // EXIF stores the orientation as a 16-bit unsigned number, and the type assigned here decides
    // the type written.
    data["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    image->setExifData(data);
    image->writeMetadata();
    auto& io = image->io();
    // Exiv2 edits its own in-memory image, so the result is read back from the beginning to
    // replace the bytes.
    io.seek(0, Exiv2::BasicIo::beg);
    const auto buffer = io.read(static_cast<long>(io.size()));
    bytes = QByteArray(reinterpret_cast<const char*>(buffer.pData_), static_cast<int>(buffer.size_));
  }
  // Bytes after the end of the picture make a large file that still decodes.
  if (padTo > bytes.size()) bytes.append(QByteArray(padTo - bytes.size(), '\x55'));
  EXPECT_TRUE(fixtures::writeFile(path, bytes));
  return path;
}

QString LibraryFixture::video(const QString& name, double seconds, int width, int height) {
  const QString path = sources + "/" + name;
  EXPECT_TRUE(fixtures::writeVideo(path, seconds, width, height));
  return path;
}

AssetCreation LibraryFixture::still(const QString& path) {
  AssetCreation creation;
  creation.resources = {{ResourceType::Photo, path, {}}};
  return creation;
}

AssetCreation LibraryFixture::movie(const QString& path) {
  AssetCreation creation;
  creation.resources = {{ResourceType::Video, path, {}}};
  return creation;
}

// The still goes first and its video second; the stored resources are read back in that order.
AssetCreation LibraryFixture::live(const QString& stillPath, const QString& videoPath) {
  AssetCreation creation;
  creation.resources = {{ResourceType::Photo, stillPath, {}}, {ResourceType::PairedVideo, videoPath, {}}};
  return creation;
}

// Paths are relative to the library, such as "originals/...", in no fixed order. Hidden files
// count too, and a missing folder gives an empty list.
QStringList LibraryFixture::keptFiles() const {
  QStringList files;
  QDirIterator it(libraryPath + "/originals", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(libraryPath.size() + 1);
  return files;
}

// Reports folders only; a loose file in staging does not show up here.
QStringList LibraryFixture::stagingLeftovers() const {
  return QDir(libraryPath + "/staging").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

int LibraryFixture::command(const QStringList& arguments, QString* output, QString* errors,
                            const QProcessEnvironment& environment) {
  QProcess process;
  QProcessEnvironment env = environment;
  env.insert("XDG_CONFIG_HOME", dir.filePath("config-home"));
  process.setProcessEnvironment(env);
  process.start(ORVANE_PHOTOLIB_BIN, QStringList{"--library", libraryPath} + arguments);
  // Also false when the command could not start. After 60 seconds it is killed and waited for, and
  // output and errors stay as the caller left them.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
  // A crash has no exit status of its own, so it gives -1, like a timeout.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
