#pragma once

#include <QString>

#include <optional>

// One folder of a backup pair or a merge plan, with the texts the service gives it.
struct BackupFolderInfo {
  QString path;
  QString name;
  std::optional<QString> label;
  std::optional<bool> exists;
  std::optional<bool> indexed;
  std::optional<qint64> photoCount;
  std::optional<qint64> rawPhotoCount;
  std::optional<qint64> hashedCount;
  std::optional<qint64> totalBytes;

  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("name", name);
    f.optional("label", label);
    f.optional("exists", exists);
    f.optional("indexed", indexed);
    f.optional("photoCount", photoCount);
    f.optional("rawPhotoCount", rawPhotoCount);
    f.optional("hashedCount", hashedCount);
    f.optional("totalBytes", totalBytes);
  }

  bool operator==(const BackupFolderInfo&) const = default;

  // The service's label when it is not empty, else the folder name.
  QString displayLabel() const;
  qint64 countValue() const { return photoCount.value_or(0); }
  // The user volume's name, or "本机".
  QString locationLabel() const;
  QString sizeText() const { return folderSizeText(totalBytes.value_or(0)); }

  // "0 KB" up to 0 bytes, "%.0f KB" below 1 MiB, "%.1f MB" below 1 GiB, else "%.2f GB".
  static QString folderSizeText(qint64 bytes);
};
