// What's new: the news carried by each version, which of them a user has not seen yet, and
// the marker that remembers the last version whose news was acknowledged.
import { APP_VERSION } from '../data/spaces';
import { KEYS } from '../data/keys';
import { readText, writeText, type KeyValueStorage } from '../data/storage';
import { createStore, type Store } from '../state/store';

export interface NewsItem {
  title: string;
  text: string;
}

export interface NewsEntry {
  version: string;
  items: NewsItem[];
}

// Newest first.
export const NEWS: readonly NewsEntry[] = [
  {
    version: '1.3.5',
    items: [
      { title: 'Speak into a folder', text: 'Open a folder, tap the mic, talk. The note lands right there.' },
      { title: 'One tap, anywhere', text: 'Click Speak a note in the menu bar or the Dock. Speak, filed.' },
      { title: 'Ask your folder', text: 'Questions, a weekly briefing and writing from your notes.' },
      { title: 'Day by day', text: 'Each folder has a strip of days. Tap one to see what you said that day.' },
      { title: 'Search a folder', text: 'Find any note by a word, the app it came from, or to do and done.' },
      { title: 'Pin a note', text: 'Keep the important ones at the top of their folder.' },
    ],
  },
  {
    version: '1.3.1',
    items: [
      { title: 'A new look', text: 'Kelvo Flow on your Mac now looks like it does on your phone: cleaner cards, lilac highlights and livelier Stats.' },
      { title: 'Quick Phrases from Excel', text: 'Import a phrases file saved from Excel or Windows, accents and all.' },
    ],
  },
  {
    version: '1.3.0',
    items: [
      { title: 'AI Magic, as on your phone', text: 'Pick today, 7 days or all your notes, say what you need, and tick off the task list it makes.' },
      { title: 'Folders your way', text: 'Rename or delete a folder, and pin your favourites to the Voice Bar.' },
      { title: 'Dark mode', text: "Kelvo Flow now follows your Mac's light or dark appearance." },
    ],
  },
  {
    version: '1.2.0',
    items: [{ title: 'Speak your language', text: "Kelvo Flow hears which language you're speaking and writes in it." }],
  },
  {
    version: '1.0.0',
    items: [
      { title: 'Your notes, for each account', text: 'Every account keeps its own History, Smart Folders and Vocabulary.' },
      { title: 'Copy from History', text: "If a dictation didn't go in, copy it from History and paste it anywhere." },
      { title: 'Your name on your account', text: 'Add it once in Account; your phone and your Mac both show it.' },
      { title: 'Updates by itself', text: "Kelvo Flow now installs new versions for you. Restart when it says it's ready." },
    ],
  },
];

export const MAX_NEWS_ITEMS = 6;

function versionParts(version: string): number[] {
  return version.split(/[.-]/).map((part) => (/^\d+$/.test(part) ? Number(part) : 0));
}

// Part by part as numbers; a missing or non-numeric part counts as 0.
export function compareVersions(a: string, b: string): number {
  const x = versionParts(a);
  const y = versionParts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}

// Entries newer than the seen version and not newer than this one, newest first. Without a
// seen version there is nothing to show.
export function newsToShow(seen: string | null, current = APP_VERSION, news: readonly NewsEntry[] = NEWS): NewsEntry[] {
  if (seen === null) return [];
  return news
    .filter((e) => compareVersions(e.version, seen) > 0 && compareVersions(e.version, current) <= 0)
    .sort((a, b) => compareVersions(b.version, a.version));
}

export function newsItems(entries: readonly NewsEntry[]): NewsItem[] {
  return entries.flatMap((e) => e.items).slice(0, MAX_NEWS_ITEMS);
}

// "1.3.0" reads "1.3"; other forms stay as they are.
export function newsHeadline(entries: readonly NewsEntry[]): string {
  const version = entries[0]?.version ?? APP_VERSION;
  const shown = /^\d+\.\d+\.0$/.test(version) ? version.slice(0, -2) : version;
  return `NEW IN ${shown}`;
}

// At start: the news to show, with the log line; with none, a seen marker older than this
// version moves up to it so the same check stays quiet next time.
export function whatsNewAtStart(storage: KeyValueStorage, log: (line: string) => void, current = APP_VERSION): NewsEntry[] {
  const seen = readText(storage, KEYS.whatsNewSeen);
  const entries = newsToShow(seen, current);
  if (entries.length > 0) {
    log(`what's new: ${entries.map((e) => e.version).join(', ')} to show (last seen ${seen})`);
  } else if (seen !== null && compareVersions(seen, current) < 0) {
    const error = writeText(storage, KEYS.whatsNewSeen, current);
    if (error !== null) log(`what's new: seen version not saved: ${error}`);
  }
  return entries;
}

export function acknowledgeNews(storage: KeyValueStorage, log: (line: string) => void, current = APP_VERSION): void {
  const error = writeText(storage, KEYS.whatsNewSeen, current);
  if (error !== null) log(`what's new: seen version not saved: ${error}`);
  log(`what's new: Got it (${current})`);
}

// Kept once per page: the news found at start (What's new also waits for the welcome setup,
// `MainApp.welcomeOpen`).
export interface WhatsNewGate {
  news: Store<NewsEntry[]>;
}

const gates = new WeakMap<object, WhatsNewGate>();

export function whatsNewGate(page: object, storage: KeyValueStorage, log: (line: string) => void): WhatsNewGate {
  let gate = gates.get(page);
  if (!gate) {
    gate = {
      news: createStore(whatsNewAtStart(storage, log)),
    };
    gates.set(page, gate);
  }
  return gate;
}
