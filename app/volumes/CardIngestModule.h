#pragma once

#include <QString>

class CardIngestStore;
class WorkspaceRegistry;
struct WorkspaceContext;

// Wires the memory-card ingest into the window: a mounted volume refreshes the card list,
// a camera card is offered in the prompt, and the prompt or the drives page open the sheet.
namespace CardIngestModule {
void registerModule(WorkspaceRegistry& registry);
// The window's one ingest store.
CardIngestStore& store(WorkspaceContext& context);
// Makes the card the source (when given) and presents the ingest sheet.
void openSheet(WorkspaceContext& context, const QString& preselectSource = {});
}  // namespace CardIngestModule
