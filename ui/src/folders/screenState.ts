// What the Folders screen keeps while the user visits other screens: the open folder. Any
// choice of `selectedFolderId` from elsewhere (a clicked reminder, the Voice Bar's Open folder,
// a folder made by voice) opens that folder; one per account space's state. Going back to the
// list clears the choice, so the same folder chosen again from elsewhere opens again.
import type { MainState } from '../state/mainState';
import { createStore, type Store } from '../state/store';

export type ListTab = 'notes' | 'folders';

export interface FoldersScreenState {
  openFolder: Store<string | null>;
  // The list's tab: Past notes first; coming back from a folder shows the folders.
  listTab: Store<ListTab>;
  open(id: string | null): void;
}

const screens = new WeakMap<MainState, FoldersScreenState>();

export function foldersScreen(state: MainState): FoldersScreenState {
  const known = screens.get(state);
  if (known) return known;
  const { selectedFolderId, smartFolders } = state.folders;
  const exists = (id: string | null) => id !== null && smartFolders.get().some((f) => f.id === id);
  const openFolder = createStore<string | null>(exists(selectedFolderId.get()) ? selectedFolderId.get() : null);
  selectedFolderId.subscribe(() => {
    const id = selectedFolderId.get();
    if (id !== null && exists(id)) openFolder.set(id);
  });
  // A folder deleted or gone with a sync closes its page.
  smartFolders.subscribe(() => {
    if (!exists(openFolder.get())) openFolder.set(null);
  });
  const listTab = createStore<ListTab>('notes');
  const screen: FoldersScreenState = {
    openFolder,
    listTab,
    open(id) {
      if (id !== null && !exists(id)) return;
      if (id === null && openFolder.get() !== null) listTab.set('folders');
      openFolder.set(id);
      selectedFolderId.set(id);
    },
  };
  screens.set(state, screen);
  return screen;
}
