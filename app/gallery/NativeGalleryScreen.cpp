/*
 * Lays one state card over the photo grid whenever the store holds no stacks. Six store signals
 * lead to refresh(), which picks the card's kind from the store's state, and a click on the card
 * comes back through cardAction() as a call on the store or as scanRequested(). The card stands
 * outside the layout, so placeCard() centres it after each change of text or size.
 */
#include "NativeGalleryScreen.h"

#include "NativeGalleryStateCard.h"
#include "NativeGalleryStore.h"
#include "NativeGalleryView.h"

#include <QVBoxLayout>

NativeGalleryScreen::NativeGalleryScreen(NativeGalleryStore& store, QWidget* parent)
    : QWidget(parent), store_(store), grid_(new NativeGalleryView(store)), card_(new NativeGalleryStateCard(this)) {
  // The grid was made without a parent, and addWidget() gives it this one.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  connect(card_, &NativeGalleryStateCard::actionTriggered, this, &NativeGalleryScreen::cardAction);
  for (auto signal : {&NativeGalleryStore::isLoadingChanged, &NativeGalleryStore::stacksChanged,
                      &NativeGalleryStore::errorMessageChanged, &NativeGalleryStore::queryChanged,
                      &NativeGalleryStore::libraryTotalStacksChanged, &NativeGalleryStore::totalFilesChanged}) {
    connect(&store_, signal, this, &NativeGalleryScreen::refresh);
  }
  refresh();
}

NativeGalleryStateCard* NativeGalleryScreen::visibleCard() const { return card_->isHidden() ? nullptr : card_; }

// The order of the tests decides which card wins: a running load hides an older error, and an
// error comes before the reasons for an empty list.
void NativeGalleryScreen::refresh() {
  // As soon as one stack is loaded the grid speaks for itself.
  if (!store_.stacks().empty()) {
    card_->hide();
    return;
  }
  if (store_.isLoading()) {
    card_->present(NativeGalleryStateCard::Kind::loading);
  } else if (store_.errorMessage()) {
    card_->present(NativeGalleryStateCard::Kind::error, *store_.errorMessage());
  } else if (!store_.query().isEmpty()) {
    card_->present(NativeGalleryStateCard::Kind::emptySearch);
  } else if (store_.libraryTotalStacks() == 0 && store_.totalFiles() == 0) {
    // Nothing indexed yet: no filter can be the reason, so the card invites the first scan.
    card_->present(NativeGalleryStateCard::Kind::emptyLibrary);
  } else {
    // Reached for example with 500 stacks in the library and none in the list.
    card_->present(NativeGalleryStateCard::Kind::emptyFilter);
  }
  card_->setVisible(true);
  card_->raise();
  // Placed after present(), since the size hint follows the new texts.
  placeCard();
}

void NativeGalleryScreen::cardAction() {
  switch (card_->kind()) {
    case NativeGalleryStateCard::Kind::error: store_.reload(); break;
    case NativeGalleryStateCard::Kind::emptySearch: store_.clearSearch(); break;
    case NativeGalleryStateCard::Kind::emptyFilter: store_.clearAllFilters(); break;
    case NativeGalleryStateCard::Kind::emptyLibrary: emit scanRequested(); break;
    case NativeGalleryStateCard::Kind::loading: break;
  }
}

void NativeGalleryScreen::placeCard() {
  // At least 320 wide but never larger than the screen: a hint of 280x200 in 1000x600 gives
  // 320x200 at (340, 200).
  const QSize size = card_->sizeHint().expandedTo(QSize(320, 0)).boundedTo(this->size());
  card_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void NativeGalleryScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}
