#include "volumes/CardIngestModule.h"

#include "core/Clock.h"
#include "core/NativeEngine.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "volumes/CardIngestMountPromptBanner.h"
#include "volumes/CardIngestSheet.h"
#include "volumes/CardIngestStore.h"

namespace CardIngestModule {

namespace {

// Shows the prompt while a card is offered and the sheet is not up.
// The banner is built again only when what it shows changes: the store changes with every
// status poll while a card is offered, and a new banner each time would flicker.
void followPrompt(WorkspaceContext& c, CardIngestStore& s) {
  const auto& card = s.promptCard();
  const char* kShown = "orvaneShownCardPrompt";
  if (!card || s.isSheetPresented()) {
    if (!s.property(kShown).toString().isEmpty()) c.presenter.showCardPrompt(nullptr);
    s.setProperty(kShown, QString());
    return;
  }
  const QString shown = card->mountPath + QLatin1Char('|') + card->name + QLatin1Char('|') +
                        QString::number(card->mediaCountHint.value_or(-1)) + QLatin1Char('|') +
                        QString::number(card->freeBytes.value_or(-1));
  if (s.property(kShown).toString() == shown) return;
  s.setProperty(kShown, shown);
  WorkspaceContext* context = &c;
  CardIngestStore* store = &s;
  const QString path = card->mountPath;
  c.presenter.showCardPrompt(new CardIngestMountPromptBanner(
      *card, [context, path] { openSheet(*context, path); }, [store] { store->dismissPrompt(); }));
}

}  // namespace

CardIngestStore& store(WorkspaceContext& c) {
  return c.store<CardIngestStore>([&c] {
    auto* made = new CardIngestStore(c.engine.baseURL(), Clock::system());
    WorkspaceContext* context = &c;
    QObject::connect(made, &CardIngestStore::changed, made, [context, made] { followPrompt(*context, *made); });
    return made;
  });
}

void openSheet(WorkspaceContext& c, const QString& preselectSource) {
  store(c).openSheet(preselectSource.isEmpty() ? std::nullopt : std::optional(preselectSource));
  c.presenter.presentSheet(Sheets::cardIngest);
}

void registerModule(WorkspaceRegistry& registry) {
  registry.addHandlers({.volumeChanged = [](WorkspaceContext& c, const WorkspaceRegistry::VolumeChange& change) {
    if (change.mounted) store(c).handleVolumeMounted(change.mountPath);
  }});
  registry.registerSheet(Sheets::cardIngest,
                         {.title = QStringLiteral("SD / CFexpress 储存卡双写入库"),
                          .build = [](WorkspaceContext& c, const QVariantMap&, std::function<void()> close) -> QWidget* {
                            return new CardIngestSheet(store(c), std::move(close));
                          },
                          .closed = [](WorkspaceContext& c) { store(c).setSheetPresented(false); }});
}

}  // namespace CardIngestModule
