#pragma once

#include <QImage>
#include <QStringList>

// Reads the lines of text in a picture. Behind an interface so tests can hand in fixed lines.
class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;

  // One entry per recognised line, in reading order, untrimmed; empty when nothing is read
  // or the picture is null.
  virtual QStringList readLines(const QImage& image) const = 0;

  // The program's recognizer (tesseract); created on first use, safe from any thread.
  static const TextRecognizer& shared();
};
