// Reading an AI Magic answer: Markdown lines, tasks with their note references, plain text.

export type MagicLine =
  | { kind: 'gap' }
  | { kind: 'task'; task: number; line: number; checked: boolean; text: string; refs: number[] }
  | { kind: 'heading'; level: number; text: string; idea: boolean }
  | { kind: 'bullet'; depth: number; text: string; refs: number[] }
  | { kind: 'numbered'; number: number; text: string; refs: number[] }
  | { kind: 'paragraph'; text: string };

const GAP = /^([-*_])(?:\s*\1){2,}$/;
const TASK = /^\s*[-*•]\s+\[([ xX])\]\s*(.*)$/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const BULLET = /^(\s*)[-*•]\s+(.+)$/;
const NUMBERED = /^(\d{1,3})[.)]\s+(.+)$/;
const REF_GROUP = /\s*\(#(\d+)((?:\s*[,;]\s*#?\d+)*)\s*\)$/;

// A trailing "(#2, #5)" leaves the text and becomes its references.
export function splitRefs(text: string): { text: string; refs: number[] } {
  const m = REF_GROUP.exec(text);
  if (!m) return { text, refs: [] };
  const refs = [Number(m[1]), ...(m[2].match(/\d+/g) ?? []).map(Number)];
  return { text: text.slice(0, m.index), refs };
}

export function parseMagicText(source: string): MagicLine[] {
  const out: MagicLine[] = [];
  let task = 0;
  source.split('\n').forEach((raw, line) => {
    const text = raw.replace(/\s+$/, '');
    if (text === '' || GAP.test(text)) {
      if (out.length > 0 && out[out.length - 1].kind !== 'gap') out.push({ kind: 'gap' });
      return;
    }
    let m = TASK.exec(text);
    if (m) {
      const split = splitRefs(m[2]);
      out.push({ kind: 'task', task: task++, line, checked: m[1] !== ' ', ...split });
      return;
    }
    m = HEADING.exec(text);
    if (m) {
      const body = m[2].replace(/^[*\s]+|[*\s]+$/g, '');
      out.push({ kind: 'heading', level: m[1].length, text: body, idea: /suggestion|öneri/i.test(body) });
      return;
    }
    m = BULLET.exec(text);
    if (m) {
      out.push({ kind: 'bullet', depth: m[1].length >= 2 ? 1 : 0, ...splitRefs(m[2]) });
      return;
    }
    m = NUMBERED.exec(text);
    if (m) {
      out.push({ kind: 'numbered', number: Number(m[1]), ...splitRefs(m[2]) });
      return;
    }
    out.push({ kind: 'paragraph', text: text.trim() });
  });
  if (out.length > 0 && out[out.length - 1].kind === 'gap') out.pop();
  return out;
}

// Text between "**" pairs is bold.
export function boldRuns(text: string): { text: string; bold: boolean }[] {
  const parts = text.split('**');
  // An unpaired "**" stays as written.
  if (parts.length % 2 === 0) return [{ text, bold: false }];
  return parts.map((t, i) => ({ text: t, bold: i % 2 === 1 })).filter((p) => p.text !== '');
}

// The answer with one task's box set: the character after the first "[" of that task's line.
export function setTaskBox(source: string, task: number, done: boolean): string {
  const line = parseMagicText(source).find((l) => l.kind === 'task' && l.task === task);
  if (!line || line.kind !== 'task') return source;
  const lines = source.split('\n');
  const at = lines[line.line].indexOf('[');
  lines[line.line] = lines[line.line].slice(0, at + 1) + (done ? 'x' : ' ') + lines[line.line].slice(at + 2);
  return lines.join('\n');
}

const unbold = (t: string) => t.replace(/\*\*/g, '');

// The text for copying, sharing and reports.
export function plainText(lines: readonly MagicLine[], taskDone: (task: number) => boolean): string {
  return lines
    .map((l) => {
      switch (l.kind) {
        case 'gap':
          return '';
        case 'task':
          return `${taskDone(l.task) ? '☑' : '☐'} ${unbold(l.text)}`;
        case 'heading':
          return unbold(l.text);
        case 'bullet':
          return `${'  '.repeat(l.depth)}• ${unbold(l.text)}`;
        case 'numbered':
          return `${l.number}. ${unbold(l.text)}`;
        case 'paragraph':
          return unbold(l.text);
      }
    })
    .join('\n');
}
