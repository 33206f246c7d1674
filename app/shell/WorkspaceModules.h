#pragma once

class WorkspaceRegistry;
struct CullViewSlots;

// Every module that brings a workspace, a sheet or views of a page registers them here, one line
// each, and learns what it needs of the window from modules above it: the program does this
// once before its window comes, and a test that wants the whole window does the same.
struct WorkspaceModules {
  static void registerAll(WorkspaceRegistry& registry, CullViewSlots& cullViews);
};
