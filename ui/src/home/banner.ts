// Home's banner stays closed once the user closed it ("1" in a global key).
import { KEYS } from '../data/keys';
import { readText, writeText, type KeyValueStorage } from '../data/storage';

export function bannerDismissed(storage: KeyValueStorage): boolean {
  return readText(storage, KEYS.dismissedBanner) === '1';
}

export function dismissBanner(storage: KeyValueStorage, log: (message: string) => void): void {
  const error = writeText(storage, KEYS.dismissedBanner, '1');
  if (error !== null) log(`home banner: closing not saved: ${error}`);
}
