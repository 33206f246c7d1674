/*
 * Builds a card once with widgets for each kind and then switches between kinds by showing, hiding
 * and refilling them. present() takes its wording from texts(), where an empty symbol or button
 * text means that widget stays hidden. Both buttons send the same actionTriggered(), so the
 * receiver has to ask kind() what the click means.
 */
#include "NativeGalleryStateCard.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Only the error kind uses the message, as its hint; the other kinds ignore it.
NativeGalleryStateCard::Texts NativeGalleryStateCard::texts(Kind kind, const QString& message) {
  switch (kind) {
    case Kind::loading: return {QString(), QStringLiteral("正在读取照片库…"), QStringLiteral("大图库首次建索引会稍慢"), QString()};
    case Kind::error:
      return {QStringLiteral("exclamationmark.triangle"), QStringLiteral("图库没有加载出来"), message, QStringLiteral("重试")};
    case Kind::emptySearch:
      return {QStringLiteral("magnifyingglass"), QStringLiteral("没有找到匹配的照片"), QStringLiteral("试试换个关键词，或清空搜索。"),
              QStringLiteral("清空搜索")};
    case Kind::emptyFilter:
      return {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("这个筛选下没有照片"),
              QStringLiteral("试试切换其他来源、场景或时间。"), QStringLiteral("清空筛选")};
    case Kind::emptyLibrary:
      return {QStringLiteral("folder.badge.plus"), QStringLiteral("照片库里还没有照片"),
              QStringLiteral("选一个放照片的文件夹，扫描后照片会出现在这里。只建立索引，不改动原文件。"),
              QStringLiteral("选择文件夹并扫描…")};
  }
  // Reached only by a value outside the enumerators; it gives four empty texts.
  return {};
}

NativeGalleryStateCard::NativeGalleryStateCard(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  // The outer 24 is the margin that paintEvent() leaves around the drawn card, the inner 24 the
  // padding inside it. Change both places together.
  column->setContentsMargins(24 + 24, 24 + 24, 24 + 24, 24 + 24);
  column->setAlignment(Qt::AlignHCenter);
  // A spinner of the regular control size over the loading card's title.
  spinner_ = new DSActivitySpinner(32, DS::System::secondaryLabel);
  spinner_->setFixedSize(32, 32);
  symbol_ = new GallerySymbolView(QString(), 24, DS::System::tertiaryLabel, QSize(30, 30));
  title_ = new QLabel;
  title_->setFont(DS::Font::cardTitle());
  title_->setAlignment(Qt::AlignCenter);
  hint_ = new QLabel;
  hint_->setFont(DS::Font::caption());
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  hint_->setMinimumWidth(240);
  hint_->setMaximumWidth(380);
  // The error card's retry and the empty library's scan are the card's one main action; the
  // empty cards' clearing buttons are small and bordered.
  prominent_ = DSPillButton::primary(QString(), nullptr, 30);
  bordered_ = DSPillButton::secondary(QString(), nullptr, 24);
  // The widgets were made without a parent; adding them to the column hands them to this card,
  // which then deletes them.
  for (QWidget* w : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(symbol_), static_cast<QWidget*>(title_),
                     static_cast<QWidget*>(hint_), static_cast<QWidget*>(prominent_), static_cast<QWidget*>(bordered_)}) {
    column->addWidget(w, 0, Qt::AlignHCenter);
  }
  for (DSPillButton* b : {prominent_, bordered_}) connect(b, &QPushButton::clicked, this, &NativeGalleryStateCard::actionTriggered);
  // Gives action_ its first value, which actionButton() dereferences.
  present(Kind::loading);
}

// Sets every part that differs between kinds, so nothing of the kind shown before is left over.
void NativeGalleryStateCard::present(Kind kind, const QString& message) {
  kind_ = kind;
  const Texts t = texts(kind, message);
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->setSpacing(kind == Kind::emptySearch || kind == Kind::emptyFilter || kind == Kind::emptyLibrary ? 10 : 12);
  spinner_->setVisible(kind == Kind::loading);
  symbol_->setVisible(!t.symbol.isEmpty());
  symbol_->setSymbol(t.symbol);
  symbol_->setColor(kind == Kind::error ? DS::Color::accent : DS::System::tertiaryLabel);
  symbol_->setPointSize(kind == Kind::error ? 22 : 26);
  title_->setText(t.title);
  hint_->setText(t.hint);
  GalleryWidgetStyle::setTextColor(hint_, DS::System::secondaryLabel);
  const bool prominent = kind == Kind::error || kind == Kind::emptyLibrary;
  // The loading kind ends up with the bordered button too, but its empty text keeps both buttons
  // hidden.
  action_ = prominent ? prominent_ : bordered_;
  prominent_->setVisible(prominent && !t.button.isEmpty());
  bordered_->setVisible(!prominent && !t.button.isEmpty());
  action_->setText(t.button);
  // Fits the card to the new texts; a parent that places it does so after this call.
  adjustSize();
}

QString NativeGalleryStateCard::titleText() const { return title_->text(); }
QPushButton& NativeGalleryStateCard::actionButton() const { return *action_; }
QString NativeGalleryStateCard::hintText() const { return hint_->text(); }

void NativeGalleryStateCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by the outer 24 of the layout margins, so a 400x300 widget draws a 352x252 card.
  DSSurface::card(DS::Radius::card, true).paint(p, QRectF(rect()).adjusted(24, 24, -24, -24));
}
