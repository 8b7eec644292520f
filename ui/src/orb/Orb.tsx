// The Kelvo Engine's orb on a canvas: the maths lives in orbMath, this only draws it.
import { useEffect, useRef } from 'react';
import {
  backingSize, buildPoints, computeFrame, easeToward, makeFrame, MOODS, STILL_TIME_S, type OrbMood, type OrbParams,
} from './orbMath';
import { paintOrb } from './orbPaint';

export interface OrbProps {
  size?: number;
  mood?: OrbMood;
  // Draws one frame (at `time` seconds) instead of animating.
  still?: boolean;
  time?: number;
  className?: string;
}

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export function Orb({ size = 56, mood = 'idle', still = false, time, className }: OrbProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const moodRef = useRef<OrbMood>(mood);
  moodRef.current = mood;
  const animated = !still && !prefersReducedMotion();

  useEffect(() => {
    const canvas = canvasRef.current;
    const g = canvas?.getContext('2d');
    if (!canvas || !g) return;
    const width = backingSize(size, window.devicePixelRatio);
    canvas.width = canvas.height = width;
    const points = buildPoints(width);
    const frame = makeFrame(points.count);

    if (!animated) {
      const t = time ?? STILL_TIME_S;
      const params = { ...MOODS[mood] };
      computeFrame(points, params, t, t * params.spin, width, frame);
      paintOrb(g, width, points, frame);
      return;
    }

    const params: OrbParams = { ...MOODS[moodRef.current] };
    let spinAngle = 0;
    let last: number | null = null;
    let request = 0;
    const draw = (stamp: number) => {
      const t = stamp / 1000;
      spinAngle = easeToward(params, MOODS[moodRef.current], last === null ? 0 : t - last, spinAngle);
      last = t;
      computeFrame(points, params, t, spinAngle, width, frame);
      paintOrb(g, width, points, frame);
      request = requestAnimationFrame(draw);
    };
    request = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(request);
    // The animated loop reads the mood through the ref; a still orb redraws when it changes.
  }, [size, animated, animated ? null : mood, animated ? null : time]);

  return (
    <canvas
      ref={canvasRef}
      className={className}
      role="img"
      aria-label="The Kelvo Engine"
      style={{ width: size, height: size }}
    />
  );
}
