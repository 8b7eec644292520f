// The texts of the sync row, its dialogs and the Account section's sync part. On macOS they
// read "this Mac"; elsewhere the same sentences say "this computer".
export function syncTexts(machine: string) {
  const Machine = `This ${machine}`;
  return {
    rowTitle: 'Sync with my other devices',
    mark: 'Syncs with your other devices',
    signInLink: 'Sign in',
    signInAsk: {
      title: 'Sign in to sync',
      body: 'Sync works between your devices signed in to the same Kelvo Flow account.',
      cancel: 'Cancel',
      confirm: 'Sign in',
    },
    intro: (name: string) => ({
      title: `Sync “${name}” with your other devices?`,
      lines: [
        "This folder's name and its notes go to the Kelvo Flow server, so your phone or another Mac signed in to the same account shows the same notes. They're locked with our key before they're stored.".replace(
          'another Mac',
          `another ${machine}`,
        ),
        `What you said before polishing, and the app you dictated into, never leave this ${machine}.`,
        `Switch it off any time to remove this folder from the server. ${Machine} keeps its notes.`,
      ],
      cancel: 'Not now',
      confirm: 'Switch on sync',
    }),
    stop: (name: string) => ({
      title: `Stop syncing “${name}”?`,
      body: `“${name}” and its notes leave the Kelvo Flow server. ${Machine} and your other devices keep their copies.`,
      eraseBox: 'Also remove my notes from the Kelvo Flow server',
      eraseHint: 'This was your last synced folder: this removes everything sync keeps for your account.',
      cancel: 'Cancel',
      confirm: 'Stop syncing',
    }),
    eraseFailed: "Couldn't reach the Kelvo Flow server, so nothing was removed. Try again later.",
    account: {
      heading: 'Sync between your devices',
      count: (n: number) => (n === 0 ? `No folders sync from this ${machine}.` : n === 1 ? `1 folder syncs from this ${machine}` : `${n} folders sync from this ${machine}`),
      choose: "Choose which folders sync on each folder's page. Saved Messages doesn't sync unless you switch it on.",
      eraseLink: 'Also remove my notes from the Kelvo Flow server',
      eraseAsk: {
        title: 'Remove your notes from the Kelvo Flow server?',
        body: `Every synced folder and note leaves the Kelvo Flow server. ${Machine} and your other devices keep their copies, and sync switches off for every folder.`,
        cancel: 'Cancel',
        confirm: 'Remove from server',
      },
      erased: `Removed from the Kelvo Flow server. Your notes are still on this ${machine}.`,
      notOffered: "Sync is off for now. Once it's on, you can sync any folder with your phone from the folder's page.",
    },
  };
}

// What switching a folder's sync on does first.
export function switchOnStep(signedIn: boolean, explained: boolean): 'sign_in' | 'intro' | 'now' {
  if (!signedIn) return 'sign_in';
  return explained ? 'now' : 'intro';
}

// The folder page's row: shown while sync is offered or the folder syncs; its icon lit while it really syncs.
export function syncRowView(live: boolean, signedIn: boolean, folderSyncs: boolean): { shown: boolean; lit: boolean } {
  return { shown: live || folderSyncs, lit: folderSyncs && live && signedIn };
}

export function sumPending(pending: Record<string, number>): number {
  return Object.values(pending).reduce((a, b) => a + b, 0);
}
