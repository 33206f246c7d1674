#include "media/ReadOnlyIo.h"

#include "media/MediaProbe.h"

#include "DngWriter.h"
#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

namespace {

using orvane::ReadOnlyIo;

std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return bytes;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readAll(ReadOnlyIo& io, long count) {
  std::string out(static_cast<size_t>(count), '\0');
  out.resize(static_cast<size_t>(io.read(reinterpret_cast<Exiv2::byte*>(out.data()), count)));
  return out;
}

// Reading, seeking, the end of the file and the whole-file view behave alike whether the file is
// read whole or through the window, and across the window's edge.
TEST(ReadOnlyIoTest, ReadsSeeksAndMapsSmallAndLargeFilesAlike) {
  QTemporaryDir dir;
  for (const size_t size : {size_t{200'000}, ReadOnlyIo::kWholeFileMax + 70'001}) {
    SCOPED_TRACE(size);
    const std::string path = dir.filePath("f" + QString::number(size)).toStdString();
    const std::string bytes = patterned(size);
    write(path, bytes);
    ReadOnlyIo io(path);
    EXPECT_FALSE(io.isopen());
    ASSERT_EQ(io.open(), 0);
    EXPECT_EQ(io.size(), size);
    EXPECT_EQ(readAll(io, 10), bytes.substr(0, 10));
    EXPECT_EQ(io.getb(), static_cast<unsigned char>(bytes[10]));
    EXPECT_EQ(io.tell(), 11);
    const long edge = static_cast<long>(ReadOnlyIo::kWindow) - 6;  // across the first window's edge
    ASSERT_EQ(io.seek(edge, Exiv2::BasicIo::beg), 0);
    EXPECT_EQ(readAll(io, 20), bytes.substr(static_cast<size_t>(edge), 20));
    ASSERT_EQ(io.seek(-100, Exiv2::BasicIo::cur), 0);
    EXPECT_EQ(readAll(io, 3), bytes.substr(static_cast<size_t>(edge) - 80, 3));
    // A block larger than the window in one read.
    ASSERT_EQ(io.seek(7, Exiv2::BasicIo::beg), 0);
    EXPECT_EQ(readAll(io, 40'000), bytes.substr(7, 40'000));
    // The end: a short read, then end of file until the next seek.
    ASSERT_EQ(io.seek(-4, Exiv2::BasicIo::end), 0);
    EXPECT_FALSE(io.eof());
    EXPECT_EQ(readAll(io, 10), bytes.substr(size - 4));
    EXPECT_TRUE(io.eof());
    EXPECT_EQ(io.getb(), EOF);
    EXPECT_NE(io.seek(-1, Exiv2::BasicIo::beg), 0);
    ASSERT_EQ(io.seek(0, Exiv2::BasicIo::beg), 0);
    EXPECT_FALSE(io.eof());
    // A length larger than the file is refused before anything is allocated.
    EXPECT_THROW(io.read(static_cast<long>(size) + 1), Exiv2::AnyError);
    EXPECT_EQ(io.read(16).size_, 16);
    const Exiv2::byte* all = io.mmap();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(all), size), bytes);
    // Reading goes on alike once the whole file is at hand.
    ASSERT_EQ(io.seek(edge, Exiv2::BasicIo::beg), 0);
    EXPECT_EQ(readAll(io, 20), bytes.substr(static_cast<size_t>(edge), 20));
    // Closing and opening again starts over.
    EXPECT_EQ(io.close(), 0);
    EXPECT_FALSE(io.isopen());
    EXPECT_EQ(io.read(4).size_, 0);
    ASSERT_EQ(io.open(), 0);
    EXPECT_EQ(io.tell(), 0);
    EXPECT_EQ(readAll(io, 5), bytes.substr(0, 5));
    EXPECT_EQ(io.error(), 0);
  }
}

TEST(ReadOnlyIoTest, WritesNothingAndOpensOnlyRegularFilesNotThroughLinks) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("a.bin").toStdString();
  write(path, "abcdef");
  ReadOnlyIo io(path);
  ASSERT_EQ(io.open(), 0);
  const Exiv2::byte b = 'x';
  EXPECT_EQ(io.write(&b, 1), 0);
  EXPECT_EQ(io.putb('x'), EOF);
  EXPECT_THROW(io.mmap(true), Exiv2::AnyError);
  Exiv2::MemIo other;
  EXPECT_THROW(io.transfer(other), Exiv2::AnyError);
  io.close();
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abcdef");

  const std::string link = dir.filePath("link.jpg").toStdString();
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  const std::string fifo = dir.filePath("pipe.jpg").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& refused : {link, fifo, dir.filePath("missing.jpg").toStdString()}) {
    SCOPED_TRACE(refused);
    ReadOnlyIo closed(refused);
    EXPECT_NE(closed.open(), 0);
    EXPECT_FALSE(closed.isopen());
    EXPECT_THROW(Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new ReadOnlyIo(refused))), Exiv2::AnyError);
    EXPECT_FALSE(orvane::MediaProbe::probe(refused, orvane::MediaKind::Photo));
    EXPECT_FALSE(orvane::MediaProbe::probe(refused, orvane::MediaKind::Video));
    EXPECT_FALSE(orvane::MediaProbe::readPosition(refused, {refused}));
  }
}

std::map<std::string, std::string> metadata(Exiv2::Image& image) {
  image.readMetadata();
  std::map<std::string, std::string> out;
  for (const auto& datum : image.exifData()) out[datum.key()] = datum.toString();
  for (const auto& datum : image.xmpData()) out[datum.key()] = datum.toString();
  out["size"] = std::to_string(image.pixelWidth()) + "x" + std::to_string(image.pixelHeight());
  return out;
}

// exiv2 reads the same through it as through its own file io: JPEG and TIFF-structured files,
// small ones and ones past the whole-file size (a JPEG with data after its end, a large DNG).
TEST(ReadOnlyIoTest, Exiv2ReadsTheSameMetadataAsThroughItsOwnFileIo) {
  QTemporaryDir dir;
  const fixtures::Tags tags{{"Exif.Photo.DateTimeOriginal", "2021:05:04 10:11:12"},
                            {"Exif.Image.Model", "EOS R5"},
                            {"Xmp.dc.title", "Bridge"}};
  const QByteArray jpeg = fixtures::jpegTagged(320, 200, tags);
  const QString smallJpeg = dir.filePath("small.jpg");
  const QString largeJpeg = dir.filePath("large.jpg");
  ASSERT_TRUE(fixtures::writeFile(smallJpeg, jpeg));
  ASSERT_TRUE(fixtures::writeFile(largeJpeg, jpeg + QByteArray(2 << 20, '\0')));
  const std::string smallDng = dir.filePath("small.dng").toStdString();
  const std::string largeDng = dir.filePath("large.dng").toStdString();
  ASSERT_TRUE(fixtures::writeDng(smallDng, 96, 64, 6, fixtures::jpeg(32, 20).toStdString(), 32, 20));
  ASSERT_TRUE(fixtures::writeDng(largeDng, 1200, 800, 1, fixtures::jpeg(32, 20).toStdString(), 32, 20));
  struct stat st {};
  ASSERT_EQ(::stat(largeDng.c_str(), &st), 0);
  ASSERT_GT(static_cast<size_t>(st.st_size), ReadOnlyIo::kWholeFileMax);
  for (const std::string& path : {smallJpeg.toStdString(), largeJpeg.toStdString(), smallDng, largeDng}) {
    SCOPED_TRACE(path);
    auto own = Exiv2::ImageFactory::open(path, false);
    auto ours = Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new ReadOnlyIo(path)));
    ASSERT_TRUE(own.get() && ours.get());
    EXPECT_EQ(ours->mimeType(), own->mimeType());
    const auto expected = metadata(*own);
    EXPECT_GT(expected.size(), 3u);
    EXPECT_EQ(metadata(*ours), expected);
  }
}

}  // namespace
