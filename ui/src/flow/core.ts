// What every part of the dictation flow shares: its dependencies, the view the screens read,
// the Voice Bar channel, and the numbers that tie late answers to the state they began in.
import type { AppContextRecord, ArgsOf, CommandName, Invoke } from '../bridge/commands';
import type { Style } from '../data/records';
import { say, type PlatformFacts, type WordingId } from '../platform/wording';
import type { MainState } from '../state/mainState';
import { createStore, type Store } from '../state/store';
import type { BarChannel } from './bar';
import type { PolishArgs } from './polishRequest';
import type { Timers } from './timeLimits';
import type { FlowView, Intent } from './types';

export interface FlowDeps {
  // The main application's state for the active space.
  state(): MainState;
  invoke: Invoke;
  // Sends a page event to every window (`bar-state`, `bar-live-text`).
  emit(name: string, payload: unknown): Promise<void>;
  now(): number;
  timers: Timers;
  log(message: string): void;
  platform(): PlatformFacts;
  // Whether the main window has the focus.
  hasFocus(): boolean;
  // Whether the welcome setup is open (permission warnings wait until it is done).
  welcomeOpen(): boolean;
}

// The last polish request of a dictation, kept for style changes.
export interface RememberedPolish {
  args: PolishArgs;
  fetched: Set<Style>;
  texts: Partial<Record<Style, string>>;
}

export interface FlowRefs {
  // Grows with every recording (the voice input's too): ties `voice_state` and rescues to one.
  runId: number;
  // Grows on every cancel and rescue: a pipeline that began before ends as "cancelled".
  generation: number;
  // The latest processing run; only it clears the processing flag.
  processingRun: number;
  startedAt: number;
  target: AppContextRecord | null;
  // The question for the application in front, asked when a recording starts without a target:
  // the run it belongs to and the target it gives (null when none is accepted).
  targetAsk: { run: number; answer: Promise<AppContextRecord | null> } | null;
  captureFolder: string | null;
  earlyPartial: string;
  partialInFlight: boolean;
  // The page's own start of the microphone while its answer is awaited: a stop waits for it, so
  // a quick second press cannot reach the core before the start it ends.
  starting: Promise<unknown> | null;
  lastPolish: RememberedPolish | null;
  // The latest stamp given to a dictation's records, so two never share an id.
  lastStamp: number;
  micPaneOpened: boolean;
  // The text rules ran once on a sample (their patterns are compiled).
  rulesWarmed: boolean;
  accessibilityOpened: boolean;
  timers: { tick: unknown; limit: unknown; partial: unknown };
}

export interface FlowCore {
  deps: FlowDeps;
  view: Store<FlowView>;
  bar: BarChannel;
  refs: FlowRefs;
  patch(p: Partial<FlowView>): void;
  setStatus(text: string): void;
  say(id: WordingId): string;
  quiet<C extends CommandName>(cmd: C, args: ArgsOf<C>): void;
  // A fresh millisecond stamp for record ids, never the same twice.
  stamp(): number;
  nextRun(): number;
  stopTimers(): void;
}

export function initialView(facts: PlatformFacts, style: Style): FlowView {
  const local = { professional: '', casual: '', concise: '' };
  return {
    isRecording: false,
    isProcessing: false,
    recordingDuration: 0,
    recordingIntent: 'dictation' as Intent,
    mode: 'idle',
    statusText: say('idleStatus', facts),
    rawTranscript: '',
    polishedTranscript: '',
    polishVariants: local,
    polishStyle: style,
    lastLatency: 0,
    engineOnline: null,
    voiceInput: { listening: false, transcribing: false, problem: '' },
  };
}

export function createCore(deps: FlowDeps, bar: BarChannel, initialStyle: Style): FlowCore {
  const view = createStore<FlowView>(initialView(deps.platform(), initialStyle));
  const refs: FlowRefs = {
    runId: 0,
    generation: 0,
    processingRun: 0,
    startedAt: 0,
    target: null,
    targetAsk: null,
    captureFolder: null,
    earlyPartial: '',
    partialInFlight: false,
    starting: null,
    lastPolish: null,
    lastStamp: 0,
    micPaneOpened: false,
    rulesWarmed: false,
    accessibilityOpened: false,
    timers: { tick: null, limit: null, partial: null },
  };
  const core: FlowCore = {
    deps,
    view,
    bar,
    refs,
    patch: (p) => view.set((v) => ({ ...v, ...p })),
    setStatus: (statusText) => core.patch({ statusText }),
    say: (id) => (say as (i: WordingId, f: PlatformFacts) => string)(id, deps.platform()),
    quiet(cmd, args) {
      deps.invoke(cmd, args).catch(() => undefined);
    },
    stamp() {
      refs.lastStamp = Math.max(deps.now(), refs.lastStamp + 1);
      return refs.lastStamp;
    },
    nextRun() {
      refs.runId += 1;
      return refs.runId;
    },
    stopTimers() {
      deps.timers.clearInterval(refs.timers.tick);
      deps.timers.clearTimeout(refs.timers.limit);
      deps.timers.clearInterval(refs.timers.partial);
      refs.timers = { tick: null, limit: null, partial: null };
    },
  };
  return core;
}
