#include "TesseractTextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QColor>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>

namespace {

bool isCjk(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x3040 && u <= 0x30FF)     // kana
         || (u >= 0x3400 && u <= 0x4DBF)  // CJK extension A
         || (u >= 0x4E00 && u <= 0x9FFF)  // CJK unified ideographs
         || (u >= 0xF900 && u <= 0xFAFF)  // compatibility ideographs
         || (u >= 0x3000 && u <= 0x303F)  // CJK punctuation
         || (u >= 0xFF00 && u <= 0xFFEF)  // full-width forms
         || c.isSurrogate();
}

// Below this mean confidence a first reading may be the engine guessing at characters too
// large for it; lines taller than this (in the picture it read) are too large for it to trust.
constexpr int kSureConfidence = 88;
constexpr int kTallestTrustedLine = 96;
// The shorter side a picture is brought down to for the second pass: characters that fill it
// become lines of the height the engine reads best (one or two lines of 20–40 pixels).
constexpr int kSecondPassSide = 64;
// A line read with less confidence, or with fewer letters and digits among its characters, is
// the engine guessing: photos without text gave lines of 47–74, signs in photos 74–97.
constexpr float kLeastLineConfidence = 70;
constexpr double kLeastLetterShare = 2.0 / 3.0;

// The picture shrunk for the second pass, on a margin of its own border's tone: the engine
// misses characters that touch the edge.
QImage shrunkWithMargin(const QImage& gray) {
  const int side = std::min(gray.width(), gray.height());
  if (side <= 0) return {};
  const QImage small = side > kSecondPassSide
                           ? gray.scaled(gray.width() * kSecondPassSide / side, gray.height() * kSecondPassSide / side,
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           : gray;
  qint64 sum = 0, count = 0;
  for (int x = 0; x < small.width(); ++x) {
    sum += small.constScanLine(0)[x] + small.constScanLine(small.height() - 1)[x];
    count += 2;
  }
  for (int y = 0; y < small.height(); ++y) {
    sum += small.constScanLine(y)[0] + small.constScanLine(y)[small.width() - 1];
    count += 2;
  }
  const int margin = std::max(12, std::min(small.width(), small.height()) / 6);
  QImage framed(small.width() + 2 * margin, small.height() + 2 * margin, QImage::Format_Grayscale8);
  const int tone = static_cast<int>(sum / count);
  framed.fill(QColor(tone, tone, tone));
  for (int y = 0; y < small.height(); ++y) {
    std::memcpy(framed.scanLine(y + margin) + margin, small.constScanLine(y), static_cast<size_t>(small.width()));
  }
  return framed;
}

}  // namespace

QFuture<const TesseractTextRecognizer*> TesseractTextRecognizer::shared() {
  // Kept to the program's end, like the static it replaces.
  static const QFuture<const TesseractTextRecognizer*> reader =
      QtConcurrent::run([]() -> const TesseractTextRecognizer* { return new TesseractTextRecognizer; });
  return reader;
}

TesseractTextRecognizer::TesseractTextRecognizer(QString languages, QString dataPath)
    : api_(std::make_unique<tesseract::TessBaseAPI>()) {
  const QByteArray data = dataPath.toLocal8Bit();
  const QByteArray langs = languages.toLatin1();
  // The LSTM engine; the legacy one is not in Debian's language packs for every script.
  ready_ = api_->Init(data.isEmpty() ? nullptr : data.constData(), langs.constData(), tesseract::OEM_LSTM_ONLY) == 0;
  if (!ready_) {
    qWarning() << "vision: tesseract could not load" << languages;
    return;
  }
  api_->SetPageSegMode(tesseract::PSM_AUTO);
  // Keep blanks between words of Latin text.
  api_->SetVariable("preserve_interword_spaces", "1");
}

TesseractTextRecognizer::~TesseractTextRecognizer() {
  if (api_) api_->End();
}

bool TesseractTextRecognizer::isReady() const { return ready_; }

bool TesseractTextRecognizer::isPlausibleLine(const QString& line, float confidence) {
  if (confidence < kLeastLineConfidence) return false;
  int letters = 0, marks = 0;
  for (const char32_t c : line.toUcs4()) {
    if (QChar::isSpace(c)) continue;
    ++(QChar::isLetterOrNumber(c) ? letters : marks);
  }
  return letters > 0 && letters >= kLeastLetterShare * (letters + marks);
}

QString TesseractTextRecognizer::joinCjk(const QString& line) {
  QString out;
  out.reserve(line.size());
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (c.isSpace()) {
      qsizetype next = i;
      while (next < line.size() && line.at(next).isSpace()) ++next;
      if (!out.isEmpty() && next < line.size() && isCjk(out.back()) && isCjk(line.at(next))) {
        i = next - 1;
        continue;
      }
    }
    out.append(c);
  }
  return out;
}

QStringList TesseractTextRecognizer::readLines(const QImage& image) const {
  if (!ready_ || image.isNull()) return {};
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  // Small text reads better a little larger: the engine expects lines of 20 pixels or more.
  const QImage first = std::max(gray.width(), gray.height()) < 800
                           ? gray.scaled(gray.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : gray;
  std::lock_guard lock(mutex_);
  Reading reading = recognize(first);
  const bool tooLarge = reading.tallestLine > kTallestTrustedLine;
  if (!reading.lines.isEmpty() && reading.confidence >= kSureConfidence && !tooLarge) return reading.lines;
  // Characters that fill the picture are too large for the engine, and worse doubled: a second
  // pass reads a small copy. Its reading replaces one of lines too tall, or a less sure one.
  const QImage small = shrunkWithMargin(gray);
  if (small.isNull()) return reading.lines;
  Reading second = recognize(small);
  if (!second.lines.isEmpty() && (reading.lines.isEmpty() || tooLarge || second.confidence > reading.confidence)) {
    return second.lines;
  }
  return reading.lines;
}

TesseractTextRecognizer::Reading TesseractTextRecognizer::recognize(const QImage& gray) const {
  Reading reading;
  api_->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
  if (api_->Recognize(nullptr) != 0) {
    api_->Clear();
    return reading;
  }
  reading.confidence = api_->MeanTextConf();
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (it) {
    do {
      const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      QString line = QString::fromUtf8(text.get());
      line.remove(QLatin1Char('\n'));
      line = joinCjk(line);
      if (line.trimmed().isEmpty()) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
        reading.tallestLine = std::max(reading.tallestLine, bottom - top);
      }
      if (isPlausibleLine(line, it->Confidence(tesseract::RIL_TEXTLINE))) reading.lines << line;
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api_->Clear();
  return reading;
}

const TextRecognizer& TextRecognizer::shared() {
  static const TesseractTextRecognizer recognizer;
  return recognizer;
}
