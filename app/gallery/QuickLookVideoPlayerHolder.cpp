#include "QuickLookVideoPlayerHolder.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

QuickLookVideoPlayerHolder::QuickLookVideoPlayerHolder(QObject* parent)
    : QObject(parent), player_(new QMediaPlayer(this)) {
  auto* sink = new QVideoSink(this);
  // Without an output device (a headless session) the picture still plays, silently.
  if (!QMediaDevices::audioOutputs().isEmpty()) player_->setAudioOutput(new QAudioOutput(this));
  player_->setVideoSink(sink);
  connect(sink, &QVideoSink::videoFrameChanged, this, &QuickLookVideoPlayerHolder::takeFrame);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::positionChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::durationChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError || !loadedPath_ || player_->source().isEmpty()) return;
    setStatus(Status::failed);
    emit failed(text);
  });
}

QuickLookVideoPlayerHolder::~QuickLookVideoPlayerHolder() {
  // Quiet teardown: no frames or failures reach a view that is going away.
  disconnect(player_, nullptr, this, nullptr);
}

void QuickLookVideoPlayerHolder::setStatus(Status status) {
  status_ = status;
  if (status == Status::empty || status == Status::failed || status == Status::ended) playing_ = false;
}

void QuickLookVideoPlayerHolder::report() {
  if (player_->source().isEmpty() || status_ == Status::empty) return;
  if (player_->duration() > 0) duration_ = player_->duration();
  const QMediaPlayer::MediaStatus media = player_->mediaStatus();
  // Rest on the last frame, which frame_ keeps, instead of rewinding.
  if (media == QMediaPlayer::EndOfMedia) setStatus(Status::ended);
  if (status_ == Status::ended) {
    position_ = duration_;
  } else {
    playing_ = player_->playbackState() == QMediaPlayer::PlayingState;
    position_ = player_->position();
    if (status_ == Status::loading && (media == QMediaPlayer::LoadedMedia || media == QMediaPlayer::BufferedMedia))
      setStatus(Status::loaded);
  }
  emit stateChanged();
}

void QuickLookVideoPlayerHolder::takeFrame(const QVideoFrame& frame) {
  // An empty frame at the end, or the player rewinding past it, would replace the last one.
  if (!frame.isValid() || status_ == Status::empty || status_ == Status::ended) return;
  const QImage image = frame.toImage();
  if (image.isNull()) return;
  frame_ = image;
  emit frameChanged();
}

void QuickLookVideoPlayerHolder::load(const QUrl& url, bool autoPlay) {
  if (loadedPath_ && *loadedPath_ == url.toLocalFile() && hasItem()) return;
  loadedPath_ = url.toLocalFile();
  frame_ = QImage();
  position_ = 0;
  duration_ = 0;
  setStatus(Status::loading);
  player_->pause();
  player_->setSource(url);
  if (autoPlay) player_->play();
  emit stateChanged();
  emit frameChanged();
}

void QuickLookVideoPlayerHolder::stop() {
  loadedPath_.reset();
  setStatus(Status::empty);
  frame_ = QImage();
  position_ = 0;
  player_->pause();
  if (!player_->source().isEmpty()) player_->setSource(QUrl());
  emit stateChanged();
  emit frameChanged();
}

void QuickLookVideoPlayerHolder::togglePlay() {
  if (status_ != Status::loaded && status_ != Status::loading && status_ != Status::ended) return;
  if (playing_) {
    player_->pause();
    return;
  }
  if (status_ == Status::ended) {
    setStatus(Status::loaded);
    player_->setPosition(0);
  }
  player_->play();
}

void QuickLookVideoPlayerHolder::seek(qint64 positionMs) {
  if (status_ == Status::ended) setStatus(Status::loaded);
  player_->setPosition(positionMs);
}
