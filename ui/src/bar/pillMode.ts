// The Voice Bar window shows only the bar: a transparent page that never scrolls.
export function applyPillMode(doc: Document): void {
  doc.documentElement.classList.add('pill-mode', 'pill-mode-html');
  doc.body.classList.add('pill-mode', 'pill-mode-body');
}
