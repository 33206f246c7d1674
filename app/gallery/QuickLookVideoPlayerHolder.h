#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QMediaPlayer;
class QVideoFrame;

// The one player of a video view: loads a file once (loading the same file again keeps its
// position and whether it plays), stops on the last frame at the end, and keeps that last
// frame for the view to paint.
// Main thread only.
class QuickLookVideoPlayerHolder : public QObject {
  Q_OBJECT
 public:
  enum class Status { empty, loading, loaded, ended, failed };

  explicit QuickLookVideoPlayerHolder(QObject* parent = nullptr);
  ~QuickLookVideoPlayerHolder() override;

  const std::optional<QString>& loadedPath() const { return loadedPath_; }
  const QImage& frame() const { return frame_; }
  bool hasItem() const { return loadedPath_.has_value() && status_ != Status::empty; }
  bool isPlaying() const { return playing_; }
  // True from reaching the end until the next play or seek.
  bool isAtEnd() const { return status_ == Status::ended; }
  Status status() const { return status_; }
  qint64 position() const { return position_; }
  qint64 duration() const { return duration_; }

  void load(const QUrl& url, bool autoPlay);
  // Pauses, removes the item and forgets its path; the last frame goes too.
  void stop();
  // Plays, from the start when the end was reached; pauses while playing.
  void togglePlay();
  void seek(qint64 positionMs);

 signals:
  void frameChanged();
  void stateChanged();
  // The file could not be played (damaged, or a codec no plug-in decodes).
  void failed(const QString& reason);

 private:
  void setStatus(Status status);
  void report();
  void takeFrame(const QVideoFrame& frame);

  QMediaPlayer* player_;
  std::optional<QString> loadedPath_;
  QImage frame_;
  Status status_ = Status::empty;
  bool playing_ = false;
  qint64 position_ = 0;
  qint64 duration_ = 0;
};
