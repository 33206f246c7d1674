#include "OldCameraFixtures.h"

#include "MediaFixtures.h"

#include <string_view>

namespace oldcameras {

namespace {

class Bytes {
 public:
  explicit Bytes(bool little = true) : little_(little) {}
  Bytes& u16(std::uint32_t v) { return put(v, 2); }
  Bytes& u32(std::uint32_t v) { return put(v, 4); }
  Bytes& text(std::string_view t) {
    out.append(t);
    return *this;
  }
  Bytes& entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    return u16(tag).u16(type).u32(count).u32(value);
  }
  Bytes& padTo(std::size_t size) {
    if (out.size() < size) out.resize(size, '\0');
    return *this;
  }
  std::string out;

 private:
  Bytes& put(std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = little_ ? 8 * i : 8 * (size - 1 - i);
      out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
    return *this;
  }
  bool little_;
};

// The segment put in front of a real picture, right after its start marker.
std::string withSegment(unsigned char marker, const std::string& body) {
  const std::string picture = fixtures::jpeg(64, 48).toStdString();
  const std::size_t length = body.size() + 2;
  std::string segment{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xff)};
  return picture.substr(0, 2) + segment + body + picture.substr(2);
}

std::string exifSegment(const std::string& tiff) { return withSegment(0xe1, std::string("Exif\0\0", 6) + tiff); }

}  // namespace

std::string olympusJpeg(std::uint32_t seconds, const OlympusLayout& l) {
  std::string text = "[picture info] Resolution=1 Protect=0 ImageSize=1280,960 ";
  if (!l.dateText) {
    text += "TimeDate=" + std::to_string(seconds) + " ";
  } else if (!l.dateText->empty()) {
    text += "TimeDate=" + *l.dateText + " ";
  }
  text += "Shutter=1/60 [camera info] Type=SR45D";
  text.push_back('\0');
  const std::string make("OLYMPUS OPTICAL CO.,LTD\0", 24);

  constexpr std::uint32_t kNote = 56;
  const std::uint32_t header = l.newHeader ? 12 : 8;
  const std::uint32_t noteLength = header + 2 + 12 + 4;
  const std::uint32_t textAt = kNote + noteLength;
  const std::uint32_t makeAt = textAt + static_cast<std::uint32_t>(text.size());
  const bool fromNote = l.newHeader || l.textFromNote;

  Bytes tiff;
  tiff.text(std::string_view("II*\0", 4)).u32(8);
  tiff.u16(2).entry(0x010f, 2, 24, makeAt).entry(0x8769, 4, 1, 38).u32(0);
  tiff.u16(1).entry(0x927c, 7, l.noteSize.value_or(noteLength), l.noteAt.value_or(kNote)).u32(0);
  Bytes note(!l.newHeader);
  note.text(l.newHeader ? std::string_view("OLYMPUS\0MM\3\0", 12) : std::string_view("OLYMP\0\1\0", 8));
  note.u16(l.noteEntries.value_or(1))
      .entry(0x0208, 7, l.textSize.value_or(static_cast<std::uint32_t>(text.size())),
             l.textAt.value_or(fromNote ? textAt - kNote : textAt))
      .u32(0);
  tiff.text(note.out).text(text).text(make);
  return exifSegment(tiff.out);
}

std::string canonJpeg(std::uint32_t seconds, const CanonLayout& l) {
  const bool little = !l.bigEndian;
  Bytes time(little);
  time.u32(seconds).u32(0).u32(0);
  // A block: its data, its directory, where the directory starts.
  const auto block = [&](const std::string& data, std::uint16_t count, const std::string& entries,
                         std::optional<std::uint32_t> dirStart = {}) {
    Bytes b(little);
    b.text(data).u16(count).text(entries).u32(dirStart.value_or(static_cast<std::uint32_t>(data.size())));
    return b.out;
  };
  const auto entry = [&](std::uint16_t tag, std::uint32_t size, std::uint32_t offset) {
    return Bytes(little).u16(tag).u32(size).u32(offset).out;
  };
  const std::string fileNumber = entry(0x5817, 1181834, 0);  // a value kept in the directory
  std::string props;
  if (l.nested) {
    const std::string record = block(time.out, 1, entry(0x180e, 12, l.timeAt.value_or(0)));
    props = block(record, 2, fileNumber + entry(0x3002, static_cast<std::uint32_t>(record.size()), 0));
  } else {
    props = block(time.out, 2, fileNumber + entry(0x180e, 12, l.timeAt.value_or(0)));
  }
  const std::string root =
      block(props, l.rootCount.value_or(1), entry(0x300a, l.subSize.value_or(static_cast<std::uint32_t>(props.size())), 0),
            l.rootDirStart);
  Bytes heap(little);
  heap.text(little ? "II" : "MM").u32(l.headerLength.value_or(26)).text("HEAPJPGM").u32(0x00010002).u32(0).u32(0);
  return withSegment(0xe0, heap.text(root).out);
}

std::string reconyxJpeg(Reconyx model, int monthField, int dayField, const std::optional<std::string>& exifOriginal,
                        std::optional<std::uint32_t> noteSize) {
  Bytes note;
  const bool monthFirst = model == Reconyx::HyperFire;
  const int first = monthFirst ? monthField : dayField, second = monthFirst ? dayField : monthField;
  const auto six = [&](std::size_t at) {
    note.padTo(at);
    note.u16(27).u16(53).u16(17).u16(static_cast<std::uint32_t>(first)).u16(static_cast<std::uint32_t>(second)).u16(2011);
  };
  switch (model) {
    case Reconyx::HyperFire:
      note.u16(0xf101).u16(3).u16(0).u16(1);
      six(22);
      note.padTo(88);
      break;
    case Reconyx::UltraFire:
      note.text(std::string_view("RECONYXUF\0", 10)).padTo(59);
      note.out += {27, 53, 17, static_cast<char>(first), static_cast<char>(second)};
      note.u16(2011).padTo(111);
      break;
    case Reconyx::HyperFire2:
      note.text(std::string_view("RECONYXH2\0", 10));
      six(62);
      note.padTo(160);
      break;
  }
  const std::uint32_t entries = exifOriginal ? 2 : 1;
  const std::uint32_t noteAt = 26 + 2 + 12 * entries + 4;
  const std::uint32_t dateAt = noteAt + static_cast<std::uint32_t>(note.out.size());
  Bytes tiff;
  tiff.text(std::string_view("II*\0", 4)).u32(8);
  tiff.u16(1).entry(0x8769, 4, 1, 26).u32(0);
  tiff.u16(static_cast<std::uint16_t>(entries));
  if (exifOriginal) tiff.entry(0x9003, 2, 20, dateAt);
  tiff.entry(0x927c, 7, noteSize.value_or(static_cast<std::uint32_t>(note.out.size())), noteAt).u32(0);
  tiff.text(note.out);
  if (exifOriginal) tiff.text(*exifOriginal).text(std::string_view("\0", 1));
  return exifSegment(tiff.out);
}

std::string app12Jpeg(std::uint32_t seconds) {
  return withSegment(0xec, std::string("OLYMPUS OPTICAL CO.,LTD.\0", 25) +
                               "[picture info]\r\nResolution=1\r\nTimeDate=" + std::to_string(seconds) +
                               "\r\nShutter=1/60\r\n[camera info]\r\nType=SR45\r\n");
}

std::size_t metadataLength(const std::string& jpeg) {
  if (jpeg.size() < 6) return 0;
  return 4 + (static_cast<unsigned char>(jpeg[4]) << 8 | static_cast<unsigned char>(jpeg[5]));
}

}  // namespace oldcameras
