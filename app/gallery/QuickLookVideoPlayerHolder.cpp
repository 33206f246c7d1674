#include "QuickLookVideoPlayerHolder.h"

#include "VideoFrameImage.h"

#include "core/WorkerPool.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <QVideoSink>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

// The warm-up clip, linked from this module's static library.
static void initQuickLookVideoResources() { Q_INIT_RESOURCE(quicklook_video); }

namespace {
// The one Qt player behind every holder, made at the first video and kept for the program's
// life: building it costs a noticeable moment at each opening.
struct SharedPlayer {
  QPointer<QMediaPlayer> player;
  QVideoSink* sink = nullptr;
  QTimer* release = nullptr;
  QPointer<QuickLookVideoPlayerHolder> owner;
  QUrl ahead;                          // opened before a view asked for it
  QTemporaryFile* warmClip = nullptr;  // while the warm-up clip opens
};

// Frames are converted on a thread of their own: queued behind other work in the shared pool
// they would arrive late.
QThreadPool& framePool() {
  static QThreadPool& instance = WorkerPool::make(1);
  return instance;
}

SharedPlayer& shared() {
  static SharedPlayer s;
  if (!s.player) {
    s.player = new QMediaPlayer(QCoreApplication::instance());
    s.sink = new QVideoSink(s.player);
    // Without an output device (a headless session) the picture still plays, silently.
    if (!QMediaDevices::audioOutputs().isEmpty()) s.player->setAudioOutput(new QAudioOutput(s.player));
    s.player->setVideoSink(s.sink);
    s.release = new QTimer(s.player);
    s.release->setSingleShot(true);
    QObject::connect(s.release, &QTimer::timeout, s.player, [] {
      // Nobody took it up meanwhile: let go of the file (a drive can be ejected again).
      if (s.owner && s.owner->hasItem()) return;
      if (!s.ahead.isEmpty() && s.player->source() == s.ahead) return;
      if (!s.player->source().isEmpty()) s.player->setSource(QUrl());
    });
  }
  return s;
}

// A file is being opened for nobody yet (the warm-up clip, or one opened ahead): a new source
// given meanwhile holds the main thread while the old one's first frame waits for it.
bool opening(const SharedPlayer& s) {
  return s.player->mediaStatus() == QMediaPlayer::LoadingMedia && s.player->error() == QMediaPlayer::NoError;
}

void openAheadNow() {
  SharedPlayer& s = shared();
  if (s.ahead.isEmpty() || (s.owner && s.owner->hasItem()) || s.player->source() == s.ahead) return;
  if (s.warmClip || opening(s)) {
    QTimer::singleShot(40, s.player, &openAheadNow);
    return;
  }
  s.release->stop();
  s.player->setSource(s.ahead);
  s.player->pause();
}
}  // namespace

QuickLookVideoPlayerHolder::QuickLookVideoPlayerHolder(QObject* parent) : QObject(parent) {}

QuickLookVideoPlayerHolder::~QuickLookVideoPlayerHolder() {
  // Quiet teardown: no frames or failures reach a view that is going away, and the shared
  // player is paused, not destroyed while it plays.
  disown();
}

bool QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile() { return !sharedPlayerSource().isEmpty(); }

QUrl QuickLookVideoPlayerHolder::sharedPlayerSource() {
  const SharedPlayer& s = shared();
  return s.player ? s.player->source() : QUrl();
}

void QuickLookVideoPlayerHolder::warmUp() {
  static bool started = false;
  if (started) return;
  started = true;
  SharedPlayer& s = shared();
  if (s.owner || !s.player->source().isEmpty()) return;  // a video came first
  initQuickLookVideoResources();
  auto* clip = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("orvane-warm-up-XXXXXX.mp4")), s.player);
  QFile resource(QStringLiteral(":/quicklook/resources/warmup.mp4"));
  if (!resource.open(QIODevice::ReadOnly) || !clip->open() || clip->write(resource.readAll()) <= 0) {
    delete clip;
    return;
  }
  clip->close();
  s.warmClip = clip;
  const QUrl url = QUrl::fromLocalFile(clip->fileName());
  // Once its first frame is through, the clip goes, unless a view or a file opened ahead has
  // taken the player meanwhile. Outside the player's own signals, which a new source set
  // inside them is not reported on.
  const auto finish = [url] {
    SharedPlayer& s = shared();
    if (!s.warmClip) return;
    if (s.player->source() == url) s.player->setSource(QUrl());
    s.warmClip->deleteLater();
    s.warmClip = nullptr;
  };
  const auto finishSoon = [clip, finish] { QTimer::singleShot(0, clip, finish); };
  QObject::connect(s.player, &QMediaPlayer::mediaStatusChanged, clip, [finishSoon](QMediaPlayer::MediaStatus status) {
    if (status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia) finishSoon();
  });
  QObject::connect(s.player, &QMediaPlayer::errorOccurred, clip, finishSoon);
  QTimer::singleShot(5s, clip, finish);
  s.player->setSource(url);
  s.player->pause();
}

void QuickLookVideoPlayerHolder::openAhead(const QUrl& url) {
  SharedPlayer& s = shared();
  if (url == s.ahead) return;
  s.ahead = url;
  if (url.isEmpty()) {
    if (!s.owner || !s.owner->hasItem()) s.release->start(kReleaseMs);
    return;
  }
  openAheadNow();
}

QUrl QuickLookVideoPlayerHolder::openedAhead() { return shared().ahead; }

QMediaPlayer& QuickLookVideoPlayerHolder::own() {
  SharedPlayer& s = shared();
  if (player_ && s.owner == this) return *player_;
  if (s.owner && s.owner != this) {
    s.owner->stop();  // the previous view shows nothing more
    s.owner->disown();
  }
  s.owner = this;
  player_ = s.player;
  connect(s.sink, &QVideoSink::videoFrameChanged, this, &QuickLookVideoPlayerHolder::takeFrame);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::positionChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::durationChanged, this, &QuickLookVideoPlayerHolder::report);
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError || !isCurrent()) return;
    setStatus(Status::failed);
    emit failed(text);
  });
  return *player_;
}

void QuickLookVideoPlayerHolder::disown() {
  if (!player_) return;
  SharedPlayer& s = shared();
  disconnect(player_, nullptr, this, nullptr);
  disconnect(s.sink, nullptr, this, nullptr);
  pauseShared();
  s.release->start(kReleaseMs);
  if (s.owner == this) s.owner = nullptr;
  player_ = nullptr;
}

// A player that failed is left as it is: pausing it would only report the failure again.
void QuickLookVideoPlayerHolder::pauseShared() {
  if (player_->error() == QMediaPlayer::NoError) player_->pause();
}

// The player is ours and plays our file (not the one it is still letting go of).
bool QuickLookVideoPlayerHolder::isCurrent() const {
  return player_ && loadedPath_ && player_->source().toLocalFile() == *loadedPath_;
}

void QuickLookVideoPlayerHolder::setStatus(Status status) {
  status_ = status;
  if (status == Status::empty || status == Status::failed || status == Status::ended) playing_ = false;
}

void QuickLookVideoPlayerHolder::report() {
  if (!isCurrent() || status_ == Status::empty) return;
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
  if (!frame.isValid() || !isCurrent() || status_ == Status::empty || status_ == Status::ended) return;
  // Only kept here: the decoder waits for this handler to return.
  pendingFrame_ = frame;
  framed_ = true;
  if (!converting_) convertFrames();
}

QCoro::Task<> QuickLookVideoPlayerHolder::convertFrames() {
  QPointer<QuickLookVideoPlayerHolder> self(this);
  converting_ = true;
  while (self && pendingFrame_.isValid()) {
    const QVideoFrame frame = std::exchange(pendingFrame_, QVideoFrame());
    const quint64 ticket = ticket_;
    const QSize bound = bound_;
    QImage image;
    if (VideoFrameImage::needsMainThread(frame)) {
      co_await QCoro::sleepFor(0ms);
      if (self) image = VideoFrameImage::fromFrame(frame, bound);
    } else {
      // Named: GCC 12 mishandles temporaries in co_await expressions.
      QFuture<QImage> converting =
          QtConcurrent::run(&framePool(), [frame, bound] { return VideoFrameImage::fromFrame(frame, bound); });
      image = co_await converting;
    }
    // Frames of a file stopped or replaced meanwhile are dropped; a newer frame waits its turn.
    if (!self || ticket != ticket_ || image.isNull()) continue;
    frame_ = std::move(image);
    emit frameChanged();
  }
  if (self) converting_ = false;
}

void QuickLookVideoPlayerHolder::load(const QUrl& url, bool autoPlay) {
  const QString path = url.toLocalFile();
  if (loadedPath_ && *loadedPath_ == path && hasItem() && player_) return;
  QMediaPlayer& player = own();
  SharedPlayer& s = shared();
  const quint64 ticket = ++ticket_;
  s.release->stop();
  const bool openedAhead = s.ahead == url && player.source() == url && player.error() == QMediaPlayer::NoError;
  s.ahead = QUrl();
  loadedPath_ = path;
  frame_ = QImage();
  pendingFrame_ = QVideoFrame();
  framed_ = false;
  position_ = 0;
  duration_ = 0;
  setStatus(Status::loading);
  playing_ = autoPlay;  // asked for; the player's own state follows as it starts
  emit stateChanged();
  emit frameChanged();
  QTimer::singleShot(kStallMs, this, [this, ticket] { failIfStalled(ticket); });
  if (openedAhead) {
    // Already paused on its first frame, or about to be: nothing to open again.
    if (autoPlay) player.play();
    report();
    if (const QVideoFrame first = s.sink->videoFrame(); first.isValid()) takeFrame(first);
    return;
  }
  if (player.source().isEmpty() || player.error() != QMediaPlayer::NoError) {
    // Nothing is streaming: no frame to wait for.
    startSource(ticket, url, 0);
    return;
  }
  // Still on another file: paused first, it lets go quickly once its last frame is served.
  player.pause();
  QTimer::singleShot(kSettleMs, this, [this, ticket, url] { startSource(ticket, url, kSettleMs); });
}

void QuickLookVideoPlayerHolder::startSource(quint64 ticket, const QUrl& url, int waited) {
  if (ticket != ticket_ || !player_) return;
  // A file still opening for nobody (the warm-up clip, one opened ahead) is let finish first,
  // a moment at most.
  if (player_->source() != url && opening(shared()) && waited < 1000) {
    QTimer::singleShot(20, this, [this, ticket, url, waited] { startSource(ticket, url, waited + 20); });
    return;
  }
  // As asked, or as the play control set it meanwhile; read before the player's own reports
  // on the new source change it.
  const bool play = playing_;
  // The same file again (reopened, or tried again after a failure) is read afresh: the player
  // takes a source equal to its own as no change.
  if (player_->source() == url) player_->setSource(QUrl());
  player_->setSource(url);
  // Paused rather than stopped: a stopped player shows black, a paused one its first frame.
  if (play) {
    player_->play();
  } else {
    player_->pause();
  }
}

void QuickLookVideoPlayerHolder::failIfStalled(quint64 ticket) {
  // Not only while loading: stopping the old file reports it loaded on the new one's behalf.
  if (ticket != ticket_ || framed_ || (status_ != Status::loading && status_ != Status::loaded)) return;
  setStatus(Status::failed);
  emit stateChanged();
  emit failed(QStringLiteral("the player did not open the file"));
}

void QuickLookVideoPlayerHolder::stop() {
  ++ticket_;
  loadedPath_.reset();
  setStatus(Status::empty);
  frame_ = QImage();
  pendingFrame_ = QVideoFrame();
  position_ = 0;
  if (player_) {
    pauseShared();
    shared().release->start(kReleaseMs);
  }
  emit stateChanged();
  emit frameChanged();
}

void QuickLookVideoPlayerHolder::togglePlay() {
  if (status_ != Status::loaded && status_ != Status::loading && status_ != Status::ended) return;
  if (!isCurrent()) {
    // The file is still waiting for the previous one to let go: it starts as asked.
    playing_ = !playing_;
    emit stateChanged();
    return;
  }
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
  if (!isCurrent()) return;
  if (status_ == Status::ended) setStatus(Status::loaded);
  player_->setPosition(positionMs);
}
