#pragma once

class WorkspaceRegistry;

// The portfolio export sheet, presented by the shell for a set handed to the portfolio.
namespace NativePortfolioModule {
void registerModule(WorkspaceRegistry& registry);
}
