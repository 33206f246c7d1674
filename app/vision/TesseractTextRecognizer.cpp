#include "TesseractTextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QDebug>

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

}  // namespace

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
  QStringList lines;
  if (!ready_ || image.isNull()) return lines;
  QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  // Small text reads better a little larger: the engine expects lines of 20 pixels or more.
  if (std::max(gray.width(), gray.height()) < 800) {
    gray = gray.scaled(gray.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  std::lock_guard lock(mutex_);
  api_->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
  if (api_->Recognize(nullptr) != 0) {
    api_->Clear();
    return lines;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (it) {
    do {
      const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      QString line = QString::fromUtf8(text.get());
      line.remove(QLatin1Char('\n'));
      line = joinCjk(line);
      if (!line.trimmed().isEmpty()) lines << line;
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api_->Clear();
  return lines;
}

const TextRecognizer& TextRecognizer::shared() {
  static const TesseractTextRecognizer recognizer;
  return recognizer;
}
