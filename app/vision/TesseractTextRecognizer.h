#pragma once

#include "TextRecognizer.h"

#include <QFuture>

#include <memory>
#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

// Text lines read by tesseract's LSTM engine in simplified and traditional Chinese, Japanese
// and English (Debian's tesseract-ocr-chi-sim, -chi-tra, -jpn, -eng). One engine behind a
// mutex: the engine keeps per-page state, and loading four languages is slow.
class TesseractTextRecognizer final : public TextRecognizer {
 public:
  static constexpr const char* kLanguages = "chi_sim+chi_tra+jpn+eng";

  // `dataPath` empty: the packages' own tessdata folder.
  explicit TesseractTextRecognizer(QString languages = QString::fromLatin1(kLanguages), QString dataPath = {});
  ~TesseractTextRecognizer() override;

  // The program's one reader of the default languages, started once on a worker thread:
  // loading them takes seconds, which the window must not stand still for.
  static QFuture<const TesseractTextRecognizer*> shared();

  bool isReady() const;
  QStringList readLines(const QImage& image) const override;

  // Tesseract separates CJK characters by blanks; a blank between two CJK characters goes.
  static QString joinCjk(const QString& line);
  // Whether a line the engine read is text rather than its guess at texture: on a face, fur or
  // foliage it reads symbols and stray letters with little confidence ("\\ Cm.", "【示 /").
  // `confidence` is the engine's for the line, 0–100.
  static bool isPlausibleLine(const QString& line, float confidence);

 private:
  struct Reading {
    QStringList lines;
    int confidence = 0;   // the engine's mean word confidence, 0–100
    int tallestLine = 0;  // pixels, in the picture read
  };
  // One pass of the engine over a grayscale picture; the caller holds the mutex.
  Reading recognize(const QImage& gray) const;

  mutable std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool ready_ = false;
};
