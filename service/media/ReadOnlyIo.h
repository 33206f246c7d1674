#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

// exiv2 0.27 still names std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#pragma GCC diagnostic pop

namespace orvane {

// A photo file as exiv2 reads it, through one descriptor and pread. exiv2's own file io opens
// the file three times a read through stdio, whose every open and close takes one lock for the
// whole process, and maps a TIFF-structured file, whose unmapping stops every thread of the
// process: on eight reading threads each held the others up more than the reading itself
// cost. Reads go through a small window, so a JPEG's metadata costs what exiv2 asks for; when
// exiv2 wants the whole file at once, a small one is read whole and a large one mapped.
// Read-only: every write fails. Links are not followed.
class ReadOnlyIo : public Exiv2::BasicIo {
 public:
  explicit ReadOnlyIo(std::string path);
  ~ReadOnlyIo() override;
  ReadOnlyIo(const ReadOnlyIo&) = delete;
  ReadOnlyIo& operator=(const ReadOnlyIo&) = delete;

  // Files up to this size are read whole rather than mapped when all of them is wanted.
  static constexpr size_t kWholeFileMax = 1 << 20;
  // What one read from the disk takes in at least: as stdio would, so that a first scan reads
  // no more of a cold file than it needs.
  static constexpr size_t kWindow = 4 << 10;

  int open() override;
  int close() override;
  long write(const Exiv2::byte* data, long wcount) override;
  long write(Exiv2::BasicIo& src) override;
  int putb(Exiv2::byte data) override;
  Exiv2::DataBuf read(long rcount) override;
  long read(Exiv2::byte* buf, long rcount) override;
  int getb() override;
  void transfer(Exiv2::BasicIo& src) override;
  int seek(long offset, Position pos) override;
  Exiv2::byte* mmap(bool isWriteable = false) override;
  int munmap() override;
  long tell() const override;
  size_t size() const override;
  bool isopen() const override;
  int error() const override;
  bool eof() const override;
  std::string path() const override;

 private:
  // Reads the window at pos_; false at the end of the file or on an error.
  bool fill();

  std::string path_;
  int fd_ = -1;
  off_t size_ = 0;
  bool open_ = false;
  bool error_ = false;
  bool eof_ = false;
  off_t pos_ = 0;
  // The bytes at windowStart_, the whole file once whole_. Left uncleared when it is taken:
  // every byte is read into it before it is looked at, and clearing a file's worth of
  // memory cost a scan's reading a tenth of its time.
  std::unique_ptr<Exiv2::byte[]> window_;
  size_t windowSize_ = 0;
  size_t windowCapacity_ = 0;
  off_t windowStart_ = 0;
  bool whole_ = false;
  void* mapped_ = nullptr;
};

}  // namespace orvane
