// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { linkAction, rebuildLegalPage, type LegalLink } from './legalRebuild';

const SITE = 'https://kelvoflow.app';

function rebuild(html: string) {
  const links: LegalLink[] = [];
  const host = document.createElement('div');
  host.append(rebuildLegalPage(html, { into: document, onLink: (l) => links.push(l), siteOrigin: SITE }));
  return { host, links };
}

const shape = (html: string) => rebuild(html).host.innerHTML;

describe('which elements survive', () => {
  it.each([
    ['h2', '<h2>A</h2>', '<h2>A</h2>'],
    ['h3 and h4', '<h3>A</h3><h4>B</h4>', '<h3>A</h3><h4>B</h4>'],
    ['lists', '<ul><li>a</li></ul><ol><li>b</li></ol>', '<ul><li>a</li></ul><ol><li>b</li></ol>'],
    ['inline emphasis', '<p><strong>a</strong><b>b</b><em>c</em><code>d</code><small>e</small>x<br>y</p>',
      '<p><strong>a</strong><b>b</b><em>c</em><code>d</code><small>e</small>x<br>y</p>'],
    ['tables', '<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>d</td></tr></tbody></table>',
      '<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>d</td></tr></tbody></table>'],
    ['plain blocks', '<div>a</div><section>b</section><article>c</article><header>d</header>',
      '<div>a</div><div>b</div><div>c</div><div>d</div>'],
    ['unwrapped inline', '<p><span>a</span><i>b</i><u>c</u><mark>d</mark><abbr title="t">e</abbr></p>', '<p>abcde</p>'],
    ['the summary, the meta line and the footer', '<div class="summary">s</div><p class="meta">m</p><footer>f</footer>',
      '<div class="legal-summary">s</div><p class="legal-meta">m</p><footer class="legal-footer">f</footer>'],
    ['other classes and attributes', '<p class="x" style="color:red" title="t" data-x="1">a</p>', '<p>a</p>'],
    ['unknown elements', '<p>a</p><blockquote>q</blockquote><dl><dt>t</dt></dl><hr><p>b</p>', '<p>a</p><p>b</p>'],
  ])('%s', (_name, html, expected) => {
    expect(shape(html)).toBe(expected);
  });

  it.each([
    'script', 'style', 'noscript', 'template', 'iframe', 'object', 'svg', 'form', 'button', 'select', 'textarea', 'nav', 'h1',
  ])('<%s> goes with everything inside it', (tag) => {
    // Inside svg a <p> would end the drawing while parsing; its own elements stay inside.
    const inside = tag === 'svg' ? '<text>inside</text>' : '<p>inside</p>text';
    expect(shape(`<p>a</p><${tag}>${inside}</${tag}><p>b</p>`)).toBe('<p>a</p><p>b</p>');
  });

  it.each(['img', 'input', 'embed', 'link', 'meta'])('the empty element <%s> goes', (tag) => {
    expect(shape(`<p>a<${tag} src="x" href="y">b</p>`)).toBe('<p>ab</p>');
  });

  it('elements of class top or brand go with their content, whatever they are', () => {
    expect(shape('<div class="top"><h2>Menu</h2></div><p class="brand x">Logo</p><section><h2 class="top">T</h2><p>kept</p></section>'))
      .toBe('<div><p>kept</p></div>');
  });

  it('dropped content nested inside kept and unwrapped elements still goes', () => {
    expect(shape('<ul><li>a<span>b<script>alert(1)</script><em>c<svg><text>d</text></svg></em></span></li></ul>'))
      .toBe('<ul><li>ab<em>c</em></li></ul>');
  });

  it("takes the main element's children when there is one, else the body's", () => {
    expect(shape('<body><div class="x">menu</div><main id="m"><p>in</p></main><p>after</p></body>')).toBe('<p>in</p>');
    expect(shape('<body><p>one</p><p>two</p></body>')).toBe('<p>one</p><p>two</p>');
    expect(shape('<html><head><title>T</title><style>p{}</style></head><body><p>b</p></body></html>')).toBe('<p>b</p>');
  });

  it('ids become legal-{id}, on kept, plain and styled elements', () => {
    expect(shape('<h2 id="cookies">C</h2><section id="s1"><p class="meta" id="m">x</p></section><span id="gone">y</span>'))
      .toBe('<h2 id="legal-cookies">C</h2><div id="legal-s1"><p class="legal-meta" id="legal-m">x</p></div>y');
  });

  it('deep nesting is cut off instead of exhausting the stack', () => {
    const html = `${'<div>'.repeat(400)}deep${'</div>'.repeat(400)}<p>after</p>`;
    const { host } = rebuild(html);
    expect(host.textContent).not.toContain('deep');
    expect(host.querySelector('p')?.textContent).toBe('after');
  });
});

describe('scripts and handlers never survive', () => {
  it.each([
    '<p onclick="alert(1)" onmouseover="x()">a</p>',
    '<div onload="x()"><a href="https://e.org" onclick="steal()">l</a></div>',
    '<svg onload="x()"></svg><img src=x onerror="x()"><p>a</p>',
    '<p>a<script>document.title="owned"</script></p>',
    '<iframe srcdoc="<script>x()</script>"></iframe><p>a</p>',
    '<a href="javascript:alert(1)">a</a>',
    '<a href=" JaVaScRiPt:alert(1)">a</a>',
    '<a href="data:text/html,<script>x()</script>">a</a>',
  ])('%s', (html) => {
    const { host } = rebuild(html);
    for (const element of Array.from(host.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        expect(['id', 'class', 'tabindex', 'role', 'title']).toContain(attribute.name);
      }
    }
    expect(host.querySelector('script, iframe, svg, img, [href], [src]')).toBeNull();
    expect(host.innerHTML).not.toMatch(/alert|onerror|onload|onclick|steal/);
  });
});

describe('links', () => {
  it.each<[string, LegalLink]>([
    ['mailto:help@kelvoflow.app', { kind: 'feedback' }],
    ['MAILTO:help@kelvoflow.app?subject=x', { kind: 'feedback' }],
    ['#cookies', { kind: 'anchor', id: 'cookies' }],
    ['#data%20we%20keep', { kind: 'anchor', id: 'data we keep' }],
    ['#', { kind: 'none' }],
    ['https://kelvoflow.app/kelvoflow/privacy.html', { kind: 'legal', page: 'privacy', anchor: '' }],
    ['https://kelvoflow.app/kelvoflow/terms.html#refunds', { kind: 'legal', page: 'terms', anchor: 'refunds' }],
    ['https://kelvoflow.app/kelvoflow/terms.html?x=1#a', { kind: 'legal', page: 'terms', anchor: 'a' }],
    ['http://kelvoflow.app/kelvoflow/terms.html', { kind: 'browser', url: 'http://kelvoflow.app/kelvoflow/terms.html' }],
    ['https://kelvoflow.app.evil.org/kelvoflow/terms.html', { kind: 'browser', url: 'https://kelvoflow.app.evil.org/kelvoflow/terms.html' }],
    ['https://kelvoflow.app/kelvoflow/other.html', { kind: 'browser', url: 'https://kelvoflow.app/kelvoflow/other.html' }],
    ['https://example.org/a b', { kind: 'browser', url: 'https://example.org/a%20b' }],
    ['HTTP://EXAMPLE.ORG/', { kind: 'browser', url: 'http://example.org/' }],
    ['javascript:alert(1)', { kind: 'none' }],
    ['/kelvoflow/terms.html', { kind: 'none' }],
    ['ftp://example.org/file', { kind: 'none' }],
    ['tel:+441234', { kind: 'none' }],
    ['https://', { kind: 'none' }],
  ])('%s', (href, expected) => {
    expect(linkAction(href, SITE)).toEqual(expected);
  });

  it('a link without an address does nothing', () => {
    expect(linkAction(null, SITE)).toEqual({ kind: 'none' });
  });

  it('followed links report their action on click and Enter; links that do nothing become plain text', () => {
    const { host, links } = rebuild(
      '<p><a href="#top" id="back">Back to top</a> <a href="https://example.org/x">site</a> <a href="javascript:x()">bad <b>link</b></a></p>',
    );
    const anchors = Array.from(host.querySelectorAll('a'));
    expect(anchors.map((a) => [a.id, a.textContent])).toEqual([['legal-back', 'Back to top'], ['', 'site']]);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    anchors[0].dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    anchors[1].dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    anchors[1].dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect(links).toEqual([{ kind: 'anchor', id: 'top' }, { kind: 'browser', url: 'https://example.org/x' }]);
    expect(host.querySelector('p')?.innerHTML).toContain('bad <b>link</b>');
  });
});
