// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { SUPPORT_EMAIL } from './buildSettings';
import { mount, settled, SIGNED_IN, type Mounted } from './testMount';
import { WriteToUs } from './WriteToUs';

let t: Mounted | null = null;
afterEach(() => {
  t?.unmount();
  t = null;
});

const open = (m: Mounted, kind = 'idea', attachment: string | null = null) => act(() => m.app.current().openFeedback(kind, attachment));
const textarea = (m: Mounted) => m.host.querySelector('textarea');
const checked = (m: Mounted) => m.host.querySelector('[role=radio][aria-checked=true]')?.querySelector('strong')?.textContent;

describe('Write to us', () => {
  it('renders nothing until opened; each kind brings its hint', async () => {
    t = await mount(WriteToUs);
    expect(t.host.innerHTML).toBe('');
    open(t);
    expect(t.byText('Talk to us')).not.toBeNull();
    for (const [label, hint] of [
      ['Problem', 'What happened, in which app, and what did you expect?'],
      ['AI answer', 'What was wrong with what the Kelvo Engine wrote?'],
      ['Love it', 'What do you love about Kelvo Flow?'],
      ['Idea', 'What would make Kelvo Flow better for you?'],
    ]) {
      t.click(Array.from(t.host.querySelectorAll('[role=radio]')).find((e) => e.querySelector('strong')?.textContent === label));
      expect(textarea(t)?.placeholder).toBe(hint);
    }
  });

  it('sends the exact arguments, thanks, and starts over', async () => {
    t = await mount(WriteToUs, { status: SIGNED_IN, answers: (b) => b.answer('kelvo_feedback', () => 'email').answer('feedback_mac_details', () => 'Kelvo Flow 1.3.7 · Ubuntu 24.04') });
    open(t, 'ai', 'hello there\n\n→ Hello there.');
    const send = t.byText('Send feedback');
    expect(send?.hasAttribute('disabled')).toBe(true);
    t.type(textarea(t), '  It changed my meaning  ');
    expect(t.byText('25 / 4000', 'span')).not.toBeNull();
    expect(t.byText('Kelvo Flow 1.3.7 · Ubuntu 24.04', 'p')).not.toBeNull();
    expect(t.byText('hello there → Hello there.', 'p')).not.toBeNull();
    t.click(t.host.querySelector('[aria-label="Add Mac details"]'));
    t.click(t.byText('Send feedback'));
    await settled();
    expect(t.bridge.callsOf('kelvo_feedback')).toEqual([{
      kind: 'ai', message: 'It changed my meaning', contact: 'ann@example.com', macDetails: false,
      attachment: 'hello there\n\n→ Hello there.', locale: 'en-GB',
    }]);
    expect(t.logged()).toContain('feedback: sent (ai, with what the Kelvo Engine wrote, email)');
    expect(t.byText('Thank you!')).not.toBeNull();
    expect(t.byText("It's on its way to the Kelvo Flow team. We'll reply to ann@example.com.")).not.toBeNull();
    t.click(t.byText('Done'));
    expect(t.host.innerHTML).toBe('');
    open(t);
    expect(textarea(t)?.value).toBe('');
    expect(t.host.querySelector('[aria-label="Attach what the Kelvo Engine wrote"]')).toBeNull();
  });

  it('a failure keeps the message and offers the support address', async () => {
    t = await mount(WriteToUs, { answers: (b) => b.answer('kelvo_feedback', () => { throw 'service_busy: try later'; }) });
    open(t, 'problem');
    t.type(textarea(t), 'Broken');
    t.click(t.byText('Send feedback'));
    await settled();
    expect(t.logged()).toContain('feedback failed: service_busy: try later');
    expect(t.byText('Kelvo Flow is busy right now. Try again in a few minutes.')).not.toBeNull();
    expect(t.byText('Or write to us from your own email:')).not.toBeNull();
    expect(t.byText(SUPPORT_EMAIL, 'span')).not.toBeNull();
    expect(textarea(t)?.value).toBe('Broken');
    expect(checked(t)).toBe('Problem');
  });

  it('the draft survives closing; "Report this answer" then sets kind and attachment', async () => {
    t = await mount(WriteToUs);
    open(t, 'love');
    t.type(textarea(t), 'Half written');
    act(() => t!.app.current().closeFeedback());
    expect(t.host.innerHTML).toBe('');
    open(t, 'idea');
    expect(textarea(t)?.value).toBe('Half written');
    expect(checked(t)).toBe('Love it');
    act(() => t!.app.current().closeFeedback());
    open(t, 'ai', 'said\n\n→ wrote');
    expect(checked(t)).toBe('AI answer');
    expect(textarea(t)?.value).toBe('Half written');
    expect(t.host.querySelector('[aria-label="Attach what the Kelvo Engine wrote"]')?.getAttribute('aria-checked')).toBe('true');
  });

  it('until the device line arrives the fallback shows; on Linux it names the computer', async () => {
    t = await mount(WriteToUs);
    open(t);
    expect(t.byText('Kelvo Flow 1.3.7 · macOS', 'p')).not.toBeNull();
    t.unmount();
    t = await mount(WriteToUs, { facts: { os: 'linux', dictationKey: 'Right Ctrl' } });
    open(t);
    expect(t.byText('Add computer details', 'p')).not.toBeNull();
    expect(t.byText('Kelvo Flow 1.3.7 · Linux', 'p')).not.toBeNull();
  });

  it('the mic speaks into the message after what was typed', async () => {
    t = await mount(WriteToUs, {
      answers: (b) => b.answer('start_native_recording', () => null).answer('voice_state', () => null)
        .answer('stop_native_recording_and_transcribe', () => 'and more words'),
    });
    open(t);
    t.type(textarea(t), 'Typed first');
    t.click(t.byText('Speak your message'));
    expect(t.byText("Listening… click the mic when you're done", 'span')).not.toBeNull();
    t.click(t.byText('Stop'));
    await settled();
    expect(textarea(t)?.value).toBe('Typed first And more words.');
    expect(t.bridge.callsOf('start_native_recording')).toHaveLength(1);
  });
});
