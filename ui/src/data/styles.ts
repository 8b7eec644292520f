// Writing styles per app category, the rewrite modes, and the polish plan for a dictation.
import type { Store } from '../state/store';
import { styleCategory, type StyleCategory } from '../text';
import { persistedStore, scoped, type StoreEnv } from './env';
import { KEYS } from './keys';
import { checkMode, STYLES, type RewriteMode, type Style } from './records';
import { arrayOf, isBool, isRecord, isString } from './storage';

export const MATCH_STYLE = 'match-style';
const DESCRIPTION_MAX = 90;

export const BUILT_IN_MODES: readonly RewriteMode[] = [
  { id: 'professional', name: 'Professional', description: 'Polished, articulate writing with complete sentences', instructions: '', baseStyle: 'professional', builtIn: true },
  { id: 'casual', name: 'Casual', description: 'Friendly and natural, still clean and correct', instructions: '', baseStyle: 'casual', builtIn: true },
  { id: 'concise', name: 'Concise', description: 'The shortest version that keeps every fact', instructions: '', baseStyle: 'concise', builtIn: true },
  {
    id: 'prompt-engineer',
    name: 'AI Prompt',
    description: 'Turns what you say into a clear, well-structured prompt for an AI assistant',
    instructions:
      "Rewrite the dictation as a clear, well-structured prompt for an AI assistant, written in the user's voice to the assistant: start with the goal in one sentence, then the context, then the requirements and constraints as short bullet points, then the expected output. Keep every requirement and detail the user mentioned; do not answer the prompt.",
    baseStyle: 'professional',
    builtIn: true,
  },
];

export type StyleByCategory = Record<StyleCategory, Style>;

const DEFAULT_STYLES: StyleByCategory = { personal: 'professional', work: 'professional', email: 'professional', other: 'professional' };
const isStyle = (v: unknown): v is Style => (STYLES as readonly unknown[]).includes(v);

function checkStyles(value: unknown): StyleByCategory | undefined {
  if (!isRecord(value)) return undefined;
  const out = { ...DEFAULT_STYLES };
  for (const key of Object.keys(out) as StyleCategory[]) if (isStyle(value[key])) out[key] = value[key] as Style;
  return out;
}

export interface PolishPlan {
  style: Style;
  instructions: string | null;
  aiEnabled: boolean;
}

export interface StylesStore {
  styleByCategory: Store<StyleByCategory>;
  aiPolishEnabled: Store<boolean>;
  autoTransformId: Store<string>;
  userTransforms: Store<RewriteMode[]>;
  setCategoryStyle(category: StyleCategory, style: Style): void;
  transforms(): RewriteMode[];
  addTransform(name: string, instructions: string, baseStyle: Style): string | null;
  removeTransform(id: string): void;
  polishPlan(appName: string, forcedStyle?: Style | null): PolishPlan;
}

export function createStylesStore(env: StoreEnv): StylesStore {
  const styleByCategory = persistedStore(env, KEYS.styleByCategory, checkStyles, () => ({ ...DEFAULT_STYLES }));
  const aiPolishEnabled = persistedStore(env, KEYS.aiPolish, (v) => (isBool(v) ? v : undefined), () => true);
  const autoTransformId = persistedStore(env, KEYS.autoTransform, (v) => (isString(v) && v ? v : undefined), () => MATCH_STYLE);
  const userTransforms = persistedStore(env, scoped(env, KEYS.transforms), arrayOf(checkMode), () => []);

  const transforms = () => [...BUILT_IN_MODES, ...userTransforms.get().map((m) => ({ ...m, builtIn: false }))];

  return {
    styleByCategory,
    aiPolishEnabled,
    autoTransformId,
    userTransforms,
    setCategoryStyle: (category, style) => styleByCategory.set((s) => ({ ...s, [category]: style })),
    transforms,
    addTransform(name, instructions, baseStyle) {
      const n = name.trim();
      const text = instructions.trim();
      if (!n || !text) return null;
      let id = `transform-${env.now()}`;
      while (transforms().some((m) => m.id === id)) id = `${id}-1`;
      const chars = [...text];
      const description = chars.length > DESCRIPTION_MAX ? `${chars.slice(0, DESCRIPTION_MAX).join('')}…` : text;
      userTransforms.set((list) => [...list, { id, name: n, description, instructions: text, baseStyle, builtIn: false }]);
      return id;
    },
    removeTransform(id) {
      userTransforms.set((list) => list.filter((m) => m.id !== id));
      if (autoTransformId.get() === id) autoTransformId.set(MATCH_STYLE);
    },
    polishPlan(appName, forcedStyle) {
      const autoId = autoTransformId.get();
      const mode = autoId === MATCH_STYLE ? undefined : transforms().find((m) => m.id === autoId);
      const style = forcedStyle ?? mode?.baseStyle ?? styleByCategory.get()[styleCategory(appName)];
      const instructions = !forcedStyle && mode && mode.instructions ? mode.instructions : null;
      return { style, instructions, aiEnabled: aiPolishEnabled.get() };
    },
  };
}
