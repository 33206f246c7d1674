/*
 * Asks for photo access and reports the outcome through one answered signal. Two buttons go
 * straight to answer(), the limited one first opens a picker whose selection comes back to
 * answer(), and answeredElsewhere() takes a decision made outside. All of them close through
 * done(), where answered_ tells a decided close from one without a choice. An event filter on the
 * parent's window keeps the prompt in front of it.
 */
#include "PhotoAccessPrompt.h"

#include "photolibrary/PhotoDialogKit.h"
#include "photolibrary/PhotoLibraryPicker.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using photolib::AuthorizationStatus;

PhotoAccessPrompt::PhotoAccessPrompt(photolib::PhotoLibrary::Options library, QWidget* parent)
    : QDialog(parent), library_(std::move(library)) {
  setWindowTitle(QStringLiteral("系统相册"));
  // Window modality needs a parent window to block; without one the whole application is blocked
  // instead.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // The filter sits on the top-level window, because eventFilter() looks for the stacking and
  // activation events there, not on a child widget.
  if (parent) parent->window()->installEventFilter(this);
  setFixedWidth(340);

  auto* icon = new QLabel(this);
  // The asking application's own icon, as the system shows it.
  QIcon asking = QGuiApplication::windowIcon();
  if (asking.isNull()) asking = QIcon::fromTheme(QStringLiteral("image-x-generic"), style()->standardIcon(QStyle::SP_FileIcon));
  icon->setPixmap(asking.pixmap(56, 56));
  icon->setAlignment(Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("“Orvane”想要访问你的系统相册"), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() + 1);
  title->setFont(bold);
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  auto* body = new QLabel(QStringLiteral("Orvane 会读取图库中的照片与视频，把本机照片导入图库，并修改照片的位置、个人收藏"
                                         "或将其移到“最近删除”。你可以随时在 Orvane 的“设置 › 权限与数据 › 系统相册权限”中更改。"),
                          this);
  body->setAlignment(Qt::AlignHCenter);
  body->setWordWrap(true);

  allowAll_ = PhotoDialogKit::button(QStringLiteral("允许完全访问"), PhotoDialogKit::Emphasis::primary, this);
  limit_ = PhotoDialogKit::button(QStringLiteral("限制访问…"), PhotoDialogKit::Emphasis::secondary, this);
  deny_ = PhotoDialogKit::button(QStringLiteral("不允许"), PhotoDialogKit::Emphasis::secondary, this);
  allowAll_->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(10);
  layout->addWidget(icon);
  layout->addWidget(title);
  layout->addWidget(body);
  layout->addSpacing(6);
  // The pills keep their own width; in a column they stretch to the prompt's.
  for (QPushButton* button : {allowAll_, limit_, deny_}) {
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    button->setMinimumWidth(0);
    layout->addWidget(button);
  }

  connect(allowAll_, &QPushButton::clicked, this, [this] { answer(AuthorizationStatus::Authorized); });
  connect(limit_, &QPushButton::clicked, this, &PhotoAccessPrompt::chooseLimited);
  connect(deny_, &QPushButton::clicked, this, [this] { answer(AuthorizationStatus::Denied); });
}

bool PhotoAccessPrompt::canShow() {
  const QString platform = QGuiApplication::platformName();
  // The cast fails for a missing or a console-only application object, so both count as having no
  // screen.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal");
}

// Cancelling the picker leaves this prompt open and unanswered. Finishing it with nothing selected
// still answers Limited, with an empty list.
void PhotoAccessPrompt::chooseLimited() {
  auto* picker = new PhotoLibraryPicker(library_, {}, this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  connect(picker, &PhotoLibraryPicker::picked, this,
          [this](const QStringList& identifiers) { answer(AuthorizationStatus::Limited, identifiers); });
  picker->open();
}

void PhotoAccessPrompt::answer(AuthorizationStatus status, const QStringList& limitedIdentifiers) {
  if (answered_) return;
  // Written before the signal, so that a listener reading the access file finds the new grant.
  photolib::AccessStore(library_.accessFile).setGrant(library_.application, {status, limitedIdentifiers});
  // Set before emitting and closing: a listener that calls back in is turned away, and done() does
  // not add a NotDetermined.
  answered_ = true;
  emit answered(status);
  accept();
}

void PhotoAccessPrompt::answeredElsewhere(AuthorizationStatus status) {
  if (answered_) return;
  answered_ = true;
  emit answered(status);
  accept();
}

bool PhotoAccessPrompt::eventFilter(QObject* watched, QEvent* event) {
  // Without a window manager nothing keeps a dialog above its window: the window it blocks,
  // raised or activated, would hide it, and the user could answer nothing.
  if (isVisible() && parentWidget() && watched == parentWidget()->window() &&
      (event->type() == QEvent::ZOrderChange || event->type() == QEvent::WindowActivate)) {
    // Deferred to the event loop, so the window finishes its own raise or activation first and the
    // prompt ends up on top.
    QTimer::singleShot(0, this, [this] {
      raise();
      activateWindow();
    });
  }
  return QDialog::eventFilter(watched, event);
}

void PhotoAccessPrompt::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Its own edge: without a window manager's frame it would melt into the page behind it.
  QPainter p(this);
  p.setPen(palette().color(QPalette::Mid));
  // A one-pixel outline covers one pixel more than its rectangle: at width 340 the rectangle is
  // 339 wide and the right edge falls on column 339, the last visible one.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Escape, the window's close button and accept() all arrive here.
void PhotoAccessPrompt::done(int result) {
  // Closed without a choice: still undecided, and every waiting caller hears so.
  if (!answered_) {
    answered_ = true;
    emit answered(AuthorizationStatus::NotDetermined);
  }
  QDialog::done(result);
}
