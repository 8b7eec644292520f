// A legal page from the web site, rebuilt from its parsed HTML with only the parts that are
// safe to show inside the app: a fixed set of elements, no attributes but ids (renamed so
// they cannot clash with the window's), and links that do one of five known things. The
// result is DOM nodes made by this code; the site's HTML is never inserted as text.
import type { LegalPage } from '../state/mainState';
import { SITE_ORIGIN } from './buildSettings';

export type LegalLink =
  | { kind: 'feedback' }
  | { kind: 'anchor'; id: string }
  | { kind: 'legal'; page: LegalPage; anchor: string }
  | { kind: 'browser'; url: string }
  | { kind: 'none' };

const DROPPED_WITH_CONTENT = new Set([
  'script', 'style', 'noscript', 'template', 'iframe', 'object', 'embed', 'svg', 'img', 'form', 'input', 'button',
  'select', 'textarea', 'link', 'meta', 'nav', 'h1',
]);
const DROPPED_CLASSES = ['top', 'brand'];
const KEPT = new Set([
  'h2', 'h3', 'h4', 'p', 'ul', 'ol', 'li', 'strong', 'b', 'em', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'br', 'code', 'small',
]);
const PLAIN_BLOCKS = new Set(['div', 'section', 'article', 'header', 'main']);
const UNWRAPPED = new Set(['span', 'i', 'u', 'mark', 'abbr']);
const LEGAL_PATHS: Record<string, LegalPage> = { '/kelvoflow/privacy.html': 'privacy', '/kelvoflow/terms.html': 'terms' };

// Nesting deeper than this is not a legal text; what lies below is left out.
const MAX_DEPTH = 128;

export const legalElementId = (id: string) => `legal-${id}`;

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

export function linkAction(href: string | null, siteOrigin = SITE_ORIGIN): LegalLink {
  const target = (href ?? '').trim();
  if (/^mailto:/i.test(target)) return { kind: 'feedback' };
  if (target.startsWith('#')) return target.length > 1 ? { kind: 'anchor', id: decoded(target.slice(1)) } : { kind: 'none' };
  if (!/^https?:\/\//i.test(target)) return { kind: 'none' };
  let url: URL;
  try {
    url = new URL(target);
  } catch {
    return { kind: 'none' };
  }
  const page = LEGAL_PATHS[url.pathname];
  if (url.protocol === 'https:' && url.origin === siteOrigin && page) {
    return { kind: 'legal', page, anchor: decoded(url.hash.slice(1)) };
  }
  return { kind: 'browser', url: url.href };
}

function hasClass(element: Element, name: string): boolean {
  return element.classList.contains(name);
}

export interface RebuildOptions {
  // The document the new nodes belong to (the window's).
  into: Document;
  onLink: (link: LegalLink) => void;
  siteOrigin?: string;
}

export function rebuildLegalPage(html: string, options: RebuildOptions): DocumentFragment {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const source = parsed.querySelector('main') ?? parsed.body;
  const out = options.into.createDocumentFragment();
  if (source) appendChildren(source, out, options, 0);
  return out;
}

function appendChildren(from: Node, to: Node, options: RebuildOptions, depth: number): void {
  if (depth > MAX_DEPTH) return;
  for (const child of Array.from(from.childNodes)) {
    if (child.nodeType === 3) {
      to.appendChild(options.into.createTextNode(child.textContent ?? ''));
    } else if (child.nodeType === 1) {
      appendElement(child as Element, to, options, depth + 1);
    }
  }
}

function appendElement(element: Element, to: Node, options: RebuildOptions, depth: number): void {
  const tag = element.localName;
  if (DROPPED_WITH_CONTENT.has(tag) || DROPPED_CLASSES.some((c) => hasClass(element, c))) return;
  if (UNWRAPPED.has(tag)) {
    appendChildren(element, to, options, depth);
    return;
  }
  if (tag === 'a') {
    appendLink(element, to, options, depth);
    return;
  }
  let made: HTMLElement;
  if (tag === 'div' && hasClass(element, 'summary')) made = styled('div', 'legal-summary', options);
  else if (tag === 'p' && hasClass(element, 'meta')) made = styled('p', 'legal-meta', options);
  else if (tag === 'footer') made = styled('footer', 'legal-footer', options);
  else if (KEPT.has(tag)) made = options.into.createElement(tag);
  else if (PLAIN_BLOCKS.has(tag)) made = options.into.createElement('div');
  else return;
  copyId(element, made);
  if (tag !== 'br') appendChildren(element, made, options, depth);
  to.appendChild(made);
}

function styled(tag: string, className: string, options: RebuildOptions): HTMLElement {
  const made = options.into.createElement(tag);
  made.className = className;
  return made;
}

function copyId(from: Element, to: HTMLElement): void {
  const id = from.getAttribute('id');
  if (id) to.id = legalElementId(id);
}

function appendLink(element: Element, to: Node, options: RebuildOptions, depth: number): void {
  const link = linkAction(element.getAttribute('href'), options.siteOrigin);
  if (link.kind === 'none') {
    appendChildren(element, to, options, depth);
    return;
  }
  // No href: the web view must never follow the site's address by itself.
  const made = styled('a', 'legal-link', options);
  made.tabIndex = 0;
  made.setAttribute('role', 'link');
  if (link.kind === 'browser') made.title = link.url;
  copyId(element, made);
  const follow = (event: Event) => {
    event.preventDefault();
    options.onLink(link);
  };
  made.addEventListener('click', follow);
  made.addEventListener('keydown', (event) => {
    if ((event as KeyboardEvent).key === 'Enter') follow(event);
  });
  appendChildren(element, made, options, depth);
  to.appendChild(made);
}
