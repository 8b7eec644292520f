// Text compared without regard to case or accents: lower-cased, decomposed, marks removed.
export function fold(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
}
