// The ten bars of the level wave.
import type { BarPhase } from './types';

export const WAVE_WEIGHTS = [0.3, 0.55, 0.75, 0.9, 1, 1, 0.9, 0.75, 0.55, 0.3] as const;
// Each bar starts its animation this much after the previous one.
export const WAVE_STAGGER_MS = 90;

// Heights in px. `random` gives a factor in [0, 1) per bar (the listening wave's flicker).
export function waveHeights(phase: BarPhase, level: number, random: () => number = Math.random): number[] {
  const loud = Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
  return WAVE_WEIGHTS.map((weight) => {
    if (phase === 'listening') return 3 + weight * loud * 18 * (0.8 + 0.4 * random());
    if (phase === 'processing') return 3 + weight * 4;
    return 3 + weight * 8 * 0.8;
  });
}
