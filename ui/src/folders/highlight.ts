// Splits a note's text into plain and highlighted parts where the search words occur,
// matched without regard to case or accents.
import { fold } from './fold';

export interface Part {
  text: string;
  hit: boolean;
}

export function highlight(text: string, words: readonly string[]): Part[] {
  const wanted = words.filter(Boolean);
  if (wanted.length === 0 || !text) return text ? [{ text, hit: false }] : [];
  // The folded text, and for each of its characters the original character it came from.
  let folded = '';
  const origin: number[] = [];
  let index = 0;
  for (const ch of text) {
    const piece = fold(ch);
    for (let i = 0; i < piece.length; i += 1) origin.push(index);
    folded += piece;
    index += ch.length;
  }
  const marked = new Array<boolean>(text.length).fill(false);
  for (const word of wanted) {
    for (let at = folded.indexOf(word); at >= 0; at = folded.indexOf(word, at + 1)) {
      const start = origin[at];
      const endFolded = at + word.length;
      const end = endFolded < origin.length ? origin[endFolded] : text.length;
      for (let i = start; i < end; i += 1) marked[i] = true;
    }
  }
  const parts: Part[] = [];
  for (let i = 0; i < text.length; i += 1) {
    const last = parts[parts.length - 1];
    if (last && last.hit === marked[i]) last.text += text[i];
    else parts.push({ text: text[i], hit: marked[i] });
  }
  return parts;
}
