// Everything the Stats screen shows, computed once per change of its inputs.
import type { HistoryRecord } from '../data/records';
import {
  averageDictation,
  currentStreak,
  longestDictation,
  longestStreak,
  totalWords,
  vocabularyWordsUsed,
  wordsImproved,
  wordsPerMinute,
} from './figures';
import { heatMap, type HeatMap } from './heatMap';
import { appsUsed, categoryUsage, topApps, type AppUsage, type CategoryUsage } from './usage';

export interface StatsSummary {
  totalWords: number;
  dictations: number;
  wordsPerMinute: number | null;
  wordsImproved: number;
  vocabularyWordsUsed: number;
  categories: CategoryUsage[];
  appsUsed: number;
  currentStreak: number;
  longestStreak: number;
  heatMap: HeatMap;
  averageDictation: number;
  longestDictation: number;
  topApps: AppUsage[];
}

export function statsSummary(history: readonly HistoryRecord[], vocabularyWords: readonly string[], now: number): StatsSummary {
  return {
    totalWords: totalWords(history),
    dictations: history.length,
    wordsPerMinute: wordsPerMinute(history),
    wordsImproved: wordsImproved(history),
    vocabularyWordsUsed: vocabularyWordsUsed(history, vocabularyWords),
    categories: categoryUsage(history),
    appsUsed: appsUsed(history),
    currentStreak: currentStreak(history, now),
    longestStreak: longestStreak(history, now),
    heatMap: heatMap(history, now),
    averageDictation: averageDictation(history),
    longestDictation: longestDictation(history),
    topApps: topApps(history),
  };
}

export { currentStreak, wordsPerMinute, totalWords } from './figures';
