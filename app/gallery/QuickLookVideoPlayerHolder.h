#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVideoFrame>

#include <qcoro/qcorotask.h>

#include <optional>

class QMediaPlayer;

// The player of a video view: loads a file once (loading the same file again keeps its
// position and whether it plays), stops on the last frame at the end, and keeps that last
// frame for the view to paint.
//
// Every holder plays through one shared Qt player, the last one to load owns it. Qt's
// GStreamer player waits on the main thread for every frame it shows, so a player torn down
// or given a new file while it plays holds the main thread for up to a second; paused first
// and left a moment, it lets go in a few milliseconds. So stopping pauses at once and lets go
// of the file a little later, a new file waits for the old one to pause, and a closing quick
// look never destroys a playing player. Frames are turned into pictures away from the
// player's frame handler, which the decoder waits on: a slow one there ends the stream.
// Main thread only.
class QuickLookVideoPlayerHolder : public QObject {
  Q_OBJECT
 public:
  enum class Status { empty, loading, loaded, ended, failed };
  // How long a new file waits for the old one to pause, and a stopped file stays open.
  static constexpr int kSettleMs = 60;
  static constexpr int kReleaseMs = 1200;
  // A file that has shown no frame by then is reported as failed: under load GStreamer's
  // report on a damaged file is now and then lost, and the view would wait for ever.
  static constexpr int kStallMs = 5000;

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
  // The size frames are shown at, in device pixels; they are decoded no larger than needed.
  void setFrameBound(const QSize& bound) { bound_ = bound; }

  void load(const QUrl& url, bool autoPlay);
  // Pauses and forgets the file (the shared player lets go of it a moment later); the last
  // frame goes too.
  void stop();
  // Plays, from the start when the end was reached; pauses while playing.
  void togglePlay();
  void seek(qint64 positionMs);

  // Builds the shared player and opens a tiny clip through it, once: the first video then
  // does not wait for GStreamer, its plug-ins and decoder to start. Does nothing after a video.
  static void warmUp();
  // Opens a file paused in the shared player before any view shows it (the video next to
  // the shown photo): the view that loads it next starts on its first frame. An empty
  // address, or another one, lets go of the file opened ahead. Nothing while a view plays.
  static void openAhead(const QUrl& url);
  static QUrl openedAhead();

  // Whether the shared player still has a file open (tests: it lets go after a stop).
  static bool sharedPlayerHoldsAFile();
  static QUrl sharedPlayerSource();

 signals:
  void frameChanged();
  void stateChanged();
  // The file could not be played (damaged, or a codec no plug-in decodes).
  void failed(const QString& reason);

 private:
  QMediaPlayer& own();
  void disown();
  void pauseShared();
  bool isCurrent() const;
  void setStatus(Status status);
  void report();
  void takeFrame(const QVideoFrame& frame);
  QCoro::Task<> convertFrames();
  void startSource(quint64 ticket, const QUrl& url, int waited);
  void failIfStalled(quint64 ticket);

  QMediaPlayer* player_ = nullptr;  // the shared player while this holder owns it
  std::optional<QString> loadedPath_;
  QImage frame_;
  QVideoFrame pendingFrame_;
  bool converting_ = false;
  bool framed_ = false;  // a frame of the loaded file has come
  quint64 ticket_ = 0;  // each load and stop: frames and sources of an older one are dropped
  QSize bound_;
  Status status_ = Status::empty;
  bool playing_ = false;
  qint64 position_ = 0;
  qint64 duration_ = 0;
};
