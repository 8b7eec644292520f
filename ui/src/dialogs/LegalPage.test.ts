// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LegalPage } from './LegalPage';
import { mount, settled, type Mounted } from './testMount';

let t: Mounted | null = null;
let scrolled: string[] = [];
beforeEach(() => {
  scrolled = [];
  Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
    scrolled.push(this.id || this.className);
  });
});
afterEach(() => {
  t?.unmount();
  t = null;
});

function deferred() {
  let resolve!: (v: string) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<string>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const PRIVACY = `<html><body><nav>menu</nav><main>
  <h1>Privacy</h1><p class="meta">Updated today</p>
  <p>Write to <a href="mailto:privacy@kelvoflow.app">us</a>, read the <a href="https://kelvoflow.app/kelvoflow/terms.html#refunds">terms</a>,
  jump <a href="#cookies">below</a> or visit <a href="https://example.org/more">a site</a>.</p>
  <h2 id="cookies">Cookies</h2><script>document.title = 'x'</script>
</main></body></html>`;

async function showing(answers: Array<ReturnType<typeof deferred>>) {
  const m = await mount(LegalPage, {
    answers: (b) => b.answer('legal_page', () => answers.shift()?.promise ?? Promise.reject('no answer scripted')).answer('open_link', () => null),
  });
  return m;
}

const body = (m: Mounted) => m.host.querySelector('.legal__body') as HTMLElement;
const link = (m: Mounted, text: string) => Array.from(m.host.querySelectorAll('.legal-link')).find((a) => a.textContent === text);

describe('legal pages', () => {
  it('shows the loading bar, then the rebuilt page; Back closes it', async () => {
    const answer = deferred();
    t = await showing([answer]);
    expect(t.host.innerHTML).toBe('');
    act(() => t!.app.current().openLegal('privacy'));
    expect(t.byText('Privacy policy', 'h1')).not.toBeNull();
    expect(t.host.querySelector('[role=progressbar]')).not.toBeNull();
    expect(body(t).hidden).toBe(true);
    answer.resolve(PRIVACY);
    await settled();
    expect(t.host.querySelector('[role=progressbar]')).toBeNull();
    expect(body(t).hidden).toBe(false);
    expect(body(t).querySelector('.legal-meta')?.textContent).toBe('Updated today');
    expect(body(t).querySelector('#legal-cookies')?.textContent).toBe('Cookies');
    expect(body(t).textContent).not.toContain('menu');
    expect(body(t).querySelector('script, h1, nav')).toBeNull();
    expect(t.bridge.callsOf('legal_page')).toEqual([{ page: 'privacy' }]);
    t.click(t.byText('Back'));
    expect(t.app.current().legalPage.get()).toBeNull();
  });

  it('a failure says so and "Try again" loads it again', async () => {
    const first = deferred();
    const second = deferred();
    t = await showing([first, second]);
    act(() => t!.app.current().openLegal('terms'));
    first.reject('no_internet: offline');
    await settled();
    expect(t.byText("This page didn't load. Check your connection and try again.")).not.toBeNull();
    expect(t.logged()).toContain('legal page terms failed: no_internet: offline');
    t.click(t.byText('Try again'));
    expect(t.host.querySelector('[role=progressbar]')).not.toBeNull();
    second.resolve('<p>Terms text</p>');
    await settled();
    expect(body(t).textContent).toBe('Terms text');
    expect(t.bridge.callsOf('legal_page')).toEqual([{ page: 'terms' }, { page: 'terms' }]);
  });

  it('each kind of link does its own thing', async () => {
    const privacy = deferred();
    const terms = deferred();
    t = await showing([privacy, terms]);
    act(() => t!.app.current().openLegal('privacy'));
    privacy.resolve(PRIVACY);
    await settled();
    expect(scrolled).toEqual(['legal__body']);

    scrolled = [];
    t.click(link(t, 'below'));
    expect(scrolled).toEqual(['legal-cookies']);
    t.click(link(t, 'a site'));
    await settled();
    expect(t.bridge.callsOf('open_link')).toEqual([{ url: 'https://example.org/more' }]);
    t.click(link(t, 'us'));
    expect(t.app.current().feedback.get()).toEqual({ kind: 'idea', attachment: null });
    act(() => t!.app.current().closeFeedback());

    t.click(link(t, 'terms'));
    expect(t.byText('Terms of use', 'h1')).not.toBeNull();
    terms.resolve('<p>Terms</p><h2 id="refunds">Refunds</h2>');
    await settled();
    expect(t.bridge.callsOf('legal_page')).toEqual([{ page: 'privacy' }, { page: 'terms' }]);
    expect(scrolled[scrolled.length - 1]).toBe('legal-refunds');
  });

  it('an answer for the page left behind never shows', async () => {
    const privacy = deferred();
    const terms = deferred();
    t = await showing([privacy, terms]);
    act(() => t!.app.current().openLegal('privacy'));
    act(() => t!.app.current().openLegal('terms'));
    terms.resolve('<p>Terms</p>');
    await settled();
    privacy.resolve('<p>Privacy</p>');
    await settled();
    expect(t.byText('Terms of use', 'h1')).not.toBeNull();
    expect(body(t).textContent).toBe('Terms');
  });
});
