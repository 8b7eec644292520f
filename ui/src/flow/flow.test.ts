import { afterEach, describe, expect, it, vi } from 'vitest';
import { barFolders } from './recording';
import { drain, held, MAIL, never, setUpFlow, T0, TEXT_FIELD } from './testFlow';

afterEach(() => {
  vi.useRealTimers();
});

const LINUX = { os: 'linux' as const, dictationKey: 'Right Ctrl' };

describe('a dictation from the key to the paste', () => {
  it('pastes the polished text into the target and tells the bar each phase', async () => {
    const t = setUpFlow();
    t.transcript('um send it today');
    await t.dictate(2000);
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([
      { text: 'Polished: um send it today', targetApp: 'Mail', targetBundleId: 'com.apple.mail' },
    ]);
    expect(t.barStates().map((b) => b.phase)).toEqual(['listening', 'listening', 'processing', 'notice']);
    expect(t.notices()).toEqual([{ headline: 'Inserted', detail: 'Saved to Saved Messages · 0.0 s', tone: 'done' }]);
    const [record] = t.st.history.history.get();
    expect(record).toMatchObject({ rawText: 'um send it today', polishedText: 'Polished: um send it today', appName: 'Mail', folderRouted: 'Saved Messages', durationSec: 2 });
    expect(t.st.folders.smartFolders.get()[0].entries[0]).toMatchObject({ id: `saved-${record.id}`, polishedText: 'Polished: um send it today' });
    expect(t.bridge.callsOf('voice_state').map((a) => a.phase)).toEqual(['listening', 'processing', 'idle']);
    // the core began recording for the gesture: the page does not start it again
    expect(t.bridge.callsOf('start_native_recording')).toEqual([]);
    // the bar's "done" for that notice hides it
    t.flow.onNoticeDone(t.lastBar()?.noticeId);
    expect(t.bridge.callsOf('toggle_floating_pill')).toEqual([{ pillMode: false }]);
    expect(t.lastBar()).toMatchObject({ phase: 'idle', noticeId: 1 });
  });

  it('without the Kelvo Engine pastes the local text first and keeps the records all the same', async () => {
    const t = setUpFlow();
    t.st.styles.aiPolishEnabled.set(false);
    const seenAtPaste: number[] = [];
    t.bridge.answer('inject_text_into_active_app', () => seenAtPaste.push(t.st.history.history.get().length) > 0);
    t.transcript('um send it today');
    await t.dictate();
    expect(t.bridge.callsOf('kelvo_polish')).toEqual([]);
    expect(t.bridge.callsOf('inject_text_into_active_app')[0].text).toBe('Send it today.');
    expect(seenAtPaste).toEqual([0]);
    expect(t.st.history.history.get()[0]).toMatchObject({ polishedText: 'Send it today.', folderRouted: 'Saved Messages' });
    expect(t.st.folders.smartFolders.get()[0].entries.map((n) => n.polishedText)).toEqual(['Send it today.']);
    expect(t.notices()[0].headline).toBe('Inserted');
  });

  it('sends the paste only after the copy sent before it has landed, or after a second without an answer', async () => {
    for (const answersLate of [true, false]) {
      const t = setUpFlow();
      const copy = held<boolean>();
      t.bridge.answer('copy_to_clipboard', () => (answersLate ? copy.promise : never()));
      // Text before the caret: the paste puts a different text on the clipboard than the copy.
      t.bridge.answer('focused_text_field', () => ({ ...TEXT_FIELD, before_text: 'Hi.' }));
      t.transcript('um send it today');
      await t.dictate();
      expect(t.bridge.callsOf('copy_to_clipboard')).toEqual([{ text: 'Send it today.' }, { text: 'Polished: um send it today' }]);
      expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
      if (answersLate) copy.resolve(true);
      else await vi.advanceTimersByTimeAsync(1000);
      await drain();
      expect(t.bridge.callsOf('inject_text_into_active_app').map((a) => a.text)).toEqual([' Polished: um send it today']);
      expect(t.notices()[0].headline).toBe('Inserted');
      vi.useRealTimers();
    }
  });

  it('without the Kelvo Engine leaves the clipboard to the paste, and copies the text when the paste fails', async () => {
    for (const pasteFails of [false, true]) {
      const t = setUpFlow();
      t.st.styles.aiPolishEnabled.set(false);
      t.bridge.answer('copy_to_clipboard', () => never());
      if (pasteFails) t.bridge.answer('inject_text_into_active_app', () => Promise.reject(new Error('paste_failed')));
      t.transcript('um send it today');
      await t.dictate();
      // No copy ahead of the paste, so nothing to wait for.
      expect(t.bridge.callsOf('inject_text_into_active_app').map((a) => a.text)).toEqual(['Send it today.']);
      expect(t.bridge.callsOf('copy_to_clipboard')).toEqual(pasteFails ? [{ text: 'Send it today.' }] : []);
      expect(t.notices()[0].headline).toBe(pasteFails ? 'Copied · press ⌘V' : 'Inserted');
      vi.useRealTimers();
    }
  });

  it('drops a transcript that arrives after a cancel', async () => {
    const t = setUpFlow();
    const stop = held<string>();
    t.transcript(stop.promise);
    await t.dictate(1500);
    t.flow.onVoiceEvent('pill-action', 'cancel');
    stop.resolve('send the report');
    await drain();
    expect(t.logged).toContain('stopped before the text was ready: dropped');
    expect(t.st.history.history.get()).toEqual([]);
    expect(t.bridge.callsOf('kelvo_polish')).toEqual([]);
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
    expect(t.flow.view.get().isProcessing).toBe(false);
  });

  it('files nothing when cancelled while the field is looked at', async () => {
    const t = setUpFlow();
    const field = held<unknown>();
    t.bridge.answer('focused_text_field', () => field.promise);
    t.transcript('send the report');
    await t.dictate();
    t.flow.cancelDictation();
    field.resolve(TEXT_FIELD);
    await drain();
    expect(t.st.history.history.get()).toEqual([]);
    expect(t.st.folders.smartFolders.get()[0].entries).toEqual([]);
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
  });

  it('gives "cancelled" for a polish answer after a cancel: filed and recorded stay, nothing is pasted or shown', async () => {
    const t = setUpFlow();
    const polish = held<unknown>();
    t.bridge.answer('kelvo_polish', () => polish.promise);
    t.transcript('send the report');
    await t.dictate();
    t.flow.cancelDictation();
    polish.resolve({ text: 'Late.' });
    await drain();
    expect(t.st.history.history.get()[0].polishedText).toBe('Send the report.');
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
    expect(t.notices()).toEqual([]);
  });

  it.each([
    ['no_internet: offline', 'Offline · basic clean-up', 'No internet connection'],
    ['service_busy: limit', 'Offline · basic clean-up', "Kelvo Flow is at today's limit"],
    ['accounts_unavailable: down', 'Offline · basic clean-up', "The Kelvo Engine didn't respond"],
    ['sign_in: no session', 'Basic clean-up', 'Sign in to use the Kelvo Engine'],
    ['bad_request: nope', 'Offline · basic clean-up', 'Kelvo Flow server error'],
  ])('keeps the local text when the polish fails with %s', async (error, headline, reason) => {
    const t = setUpFlow();
    t.bridge.answer('kelvo_polish', () => Promise.reject(error));
    t.transcript('pls send the deck tmrw');
    await t.dictate();
    const local = 'Please send the deck tomorrow.';
    expect(t.bridge.callsOf('inject_text_into_active_app')[0].text).toBe(local);
    expect(t.st.history.history.get()[0].polishedText).toBe(local);
    expect(t.flow.view.get().polishedTranscript).toBe(local);
    expect(t.logged).toContain(`polish failed: ${error}`);
    expect(t.flow.view.get().statusText).toBe(`⚠️ ${reason}, so only a basic clean-up was applied.`);
    expect(t.notices()).toEqual([{ headline, detail: `${reason} · Inserted and saved to Saved Messages`, tone: 'warning' }]);
  });

  it('stores, sends and pastes nothing for a password field', async () => {
    const t = setUpFlow();
    t.bridge.answer('focused_text_field', () => ({ ...TEXT_FIELD, secure: true }));
    t.transcript('hunter two');
    await t.dictate();
    expect(t.notices()).toEqual([{ headline: 'Not typed', detail: "That's a password field, so nothing was typed or saved", tone: 'warning' }]);
    expect(t.flow.view.get().statusText).toBe("⚠️ That's a password field, so nothing was typed or saved.");
    expect(t.st.history.history.get()).toEqual([]);
    expect(t.st.folders.smartFolders.get().flatMap((f) => f.entries)).toEqual([]);
    for (const cmd of ['kelvo_polish', 'inject_text_into_active_app', 'copy_to_clipboard']) expect(t.bridge.callsOf(cmd)).toEqual([]);
  });

  it('waits beside the stop for the application in front when its answer comes after a quick release', async () => {
    const t = setUpFlow();
    const front = held<typeof MAIL>();
    t.bridge.answer('get_active_app_context', () => front.promise);
    t.bridge.answer('focused_text_field', () => ({ ...TEXT_FIELD, secure: true }));
    t.transcript('hunter two');
    await t.dictate(500, {});
    // the stop is not held up by the question
    expect(t.bridge.callsOf('stop_native_recording_and_transcribe')).toHaveLength(1);
    expect(t.bridge.callsOf('focused_text_field')).toEqual([]);
    front.resolve(MAIL);
    await drain();
    // the field of that application is looked at, so a password field is still refused
    expect(t.bridge.callsOf('focused_text_field')).toEqual([{ bundleId: 'com.apple.mail' }]);
    expect(t.notices()[0].headline).toBe('Not typed');
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);

    // An answer that never comes is given up after 3 s: the text goes to whatever is in front.
    const u = setUpFlow();
    u.bridge.answer('get_active_app_context', never);
    u.transcript('send it');
    await u.dictate(500, {});
    await vi.advanceTimersByTimeAsync(2999);
    expect(u.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await drain();
    expect(u.bridge.callsOf('inject_text_into_active_app')).toEqual([{ text: 'Polished: send it', targetApp: null, targetBundleId: null }]);
  });

  it('makes the folder for "create a folder called suppliers" and returns at once', async () => {
    const t = setUpFlow();
    t.transcript('create a folder called suppliers');
    await t.dictate();
    const made = t.st.folders.smartFolders.get()[0];
    expect(made).toMatchObject({ id: 'folder-suppliers', name: 'Suppliers', entries: [] });
    expect(t.st.page.get()).toBe('notetaker');
    expect(t.st.folders.selectedFolderId.get()).toBe('folder-suppliers');
    expect(t.flow.view.get().statusText).toBe('📁 Created Smart Folder "Suppliers" (synced to ~/Documents/Kelvo-Flow-Folders/Suppliers)');
    expect(t.st.history.history.get()).toEqual([]);
    for (const cmd of ['kelvo_polish', 'inject_text_into_active_app']) expect(t.bridge.callsOf(cmd)).toEqual([]);
    expect(t.notices()).toEqual([{ headline: 'Folder created', detail: 'Created the Suppliers folder', tone: 'done' }]);
  });

  it('files "add to Work: …" before polishing and puts the engine\'s folder content in its place after', async () => {
    const t = setUpFlow();
    const polish = held<unknown>();
    t.bridge.answer('kelvo_polish', () => polish.promise);
    t.transcript('add to Work: send the invoice on Friday');
    await t.dictate();
    const work = () => t.st.folders.smartFolders.get().find((f) => f.id === 'work')!;
    expect(work().entries.map((n) => n.polishedText)).toEqual(['Send the invoice on Friday.']);
    expect(t.st.folders.selectedFolderId.get()).toBe('work');
    expect(t.flow.view.get().statusText).toBe('📁 Added to "Work"');
    const entryId = work().entries[0].id;
    expect(t.bridge.callsOf('kelvo_polish')[0]).toMatchObject({ transcript: 'add to Work: send the invoice on Friday', mode: 'dictation' });

    polish.resolve({ text: 'Send the invoice on Friday.', folder_action: 'add', folder_name: 'Work', folder_content: 'Send the invoice by Friday 20 March.', engine: 'e', warning: null, tags: ['deadline'], people: [], when: null });
    await drain();
    expect(work().entries).toMatchObject([{ id: entryId, rawText: 'send the invoice on Friday', polishedText: 'Send the invoice by Friday 20 March.', tags: ['deadline'] }]);
    expect(t.flow.view.get().statusText).toBe('📁 Added to "Work" and polished');
    expect(t.st.folders.smartFolders.get()[0].entries).toEqual([]);
    expect(t.st.history.history.get()[0].folderRouted).toBe('Work');
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
    expect(t.notices()).toEqual([{
      headline: 'Work', detail: 'Added · “Send the invoice by Friday 20 March.”', tone: 'done', filed: { folderId: 'work', folderName: 'Work', entryId },
    }]);
  });

  it('files a folder note into the folder chosen on the bar even when the engine is off', async () => {
    const t = setUpFlow();
    t.st.styles.aiPolishEnabled.set(false);
    t.transcript('ring the plumber');
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap_assistant', assistant: true });
    t.flow.chooseFolder('Ideas');
    t.flow.onVoiceEvent('voice-gesture', { name: 'finish' });
    await drain();
    expect(t.st.folders.smartFolders.get().find((f) => f.id === 'ideas')!.entries.map((n) => n.polishedText)).toEqual(['Ring the plumber.']);
    expect(t.notices()[0]).toMatchObject({ headline: 'Ideas', detail: 'Added · “Ring the plumber.”' });
    // Nothing is pasted, so the note's text is copied.
    expect(t.bridge.callsOf('copy_to_clipboard')).toEqual([{ text: 'Ring the plumber.' }]);
  });

  it('keeps the texts of two dictations in quick succession apart', async () => {
    const t = setUpFlow();
    const first = held<unknown>();
    let polishes = 0;
    t.bridge.answer('kelvo_polish', (a) => (polishes++ === 0 ? first.promise : { text: `P2 ${String(a.transcript)}` }));
    t.transcript('first message');
    await t.dictate(1000);
    t.transcript('second message');
    await t.dictate(1000);
    first.resolve({ text: 'P1 first message' });
    await drain();
    expect(t.bridge.callsOf('inject_text_into_active_app').map((a) => a.text)).toEqual(['P2 second message', 'P1 first message']);
    const history = t.st.history.history.get();
    expect(history.map((r) => [r.rawText, r.polishedText])).toEqual([
      ['second message', 'P2 second message'],
      ['first message', 'P1 first message'],
    ]);
    expect(new Set(history.map((r) => r.id)).size).toBe(2);
    // the first one's outcome came while nothing listened: it is shown
    expect(t.notices().map((n) => n.headline)).toEqual(['Inserted', 'Inserted']);
    expect(t.st.folders.smartFolders.get()[0].entries.map((n) => n.polishedText).sort()).toEqual(['P1 first message', 'P2 second message']);
  });

  it('does not cover a newer recording with the older one\'s notice', async () => {
    const t = setUpFlow();
    const first = held<unknown>();
    t.bridge.answer('kelvo_polish', () => first.promise);
    t.transcript('first message');
    await t.dictate(1000);
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    first.resolve({ text: 'First message.' });
    await drain();
    expect(t.bridge.callsOf('inject_text_into_active_app').map((a) => a.text)).toEqual(['First message.']);
    expect(t.lastBar()).toMatchObject({ phase: 'listening', handsFree: true });
    expect(t.notices()).toEqual([]);
  });

  it.each([
    ['300 ms', 300, MACOS_OR(), 'Too short. Hold fn and speak, or tap once for hands-free.'],
    ['300 ms on Linux', 300, LINUX, 'Too short. Hold Right Ctrl and speak, or tap once for hands-free.'],
    ['2 s', 2000, MACOS_OR(), "Didn't catch any words. Please try again."],
  ])('says "Nothing heard" after %s of silence', async (_what, ms, facts, detail) => {
    const t = setUpFlow({ facts });
    t.transcript('');
    await t.dictate(ms);
    expect(t.notices()).toEqual([{ headline: 'Nothing heard', detail, tone: 'error' }]);
    expect(t.logged).toContain('no speech heard');
    expect(t.flow.view.get().statusText).toBe(
      facts.os === 'linux'
        ? 'No speech heard. Hold Right Ctrl and speak, or tap Right Ctrl for hands-free.'
        : 'No speech heard. Hold fn and speak, or tap fn for hands-free.',
    );
    expect(t.flow.view.get().isProcessing).toBe(false);
  });

  it('uses the early partial transcript when the final one is empty', async () => {
    const t = setUpFlow();
    t.bridge.answer('transcribe_live_partial', () => 'call mum');
    t.transcript('');
    await t.dictate(2500);
    expect(t.emitted.filter((e) => e.name === 'bar-live-text').map((e) => e.payload)).toEqual(['call mum']);
    expect(t.bridge.callsOf('inject_text_into_active_app')[0].text).toBe('Polished: call mum');
  });

  it.each([
    [MACOS_OR(), 'Copied · press ⌘V'],
    [LINUX, 'Copied · press Ctrl+V'],
  ])('copies when the target has no text box on both looks (%j)', async (facts, headline) => {
    const t = setUpFlow({ facts });
    t.bridge.answer('focused_text_field', () => ({ ...TEXT_FIELD, found: false, no_text_box: true, ax: 'none' }));
    t.transcript('see you soon');
    await t.dictate();
    expect(t.bridge.callsOf('focused_text_field')).toHaveLength(2);
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
    expect(t.bridge.callsOf('copy_to_clipboard').slice(-1)[0]).toEqual({ text: 'Polished: see you soon' });
    expect(t.logged).toContain('paste skipped: no text box in Mail (ax=none), copied=true');
    expect(t.st.missedApps.shown().map((m) => m.name)).toEqual(['Mail']);
    expect(t.notices()).toEqual([{ headline, detail: 'The text box had closed, so the text is on your clipboard', tone: 'warning' }]);
  });

  it('asks for Accessibility once when the paste is refused', async () => {
    const t = setUpFlow();
    t.bridge.answer('inject_text_into_active_app', () => Promise.reject('ACCESSIBILITY_DENIED'));
    for (const words of ['one', 'two']) {
      t.transcript(words);
      await t.dictate();
    }
    expect(t.bridge.callsOf('open_accessibility_settings')).toHaveLength(1);
    expect(t.flow.view.get().statusText).toBe(
      "⚠️ Couldn't paste: allow Kelvo Flow in System Settings → Privacy & Security → Accessibility. Your text is copied, press ⌘V.",
    );
    expect(t.notices()[1]).toEqual({
      headline: 'Copied · press ⌘V', detail: "Kelvo Flow isn't allowed to paste yet (Settings → System → Permissions)", tone: 'warning',
    });
  });

  it('treats a silent microphone as blocked and opens its settings once', async () => {
    const t = setUpFlow();
    t.transcript(() => Promise.reject('MIC_SILENT'));
    await t.dictate();
    t.transcript(() => Promise.reject('MIC_SILENT'));
    await t.dictate();
    expect(t.bridge.callsOf('open_privacy_settings')).toEqual([{ pane: 'Microphone' }]);
    expect(t.notices()[0]).toEqual({ headline: 'Microphone blocked', detail: 'Allow Kelvo Flow in System Settings → Privacy & Security → Microphone', tone: 'error' });
    expect(t.logged).toContain('transcription failed: MIC_SILENT');
  });
});

function MACOS_OR() {
  return { os: 'macos' as const, dictationKey: 'fn' };
}

describe('time limits', () => {
  it.each([
    ['stop', 'stop_native_recording_and_transcribe', 33_000, 'transcription failed: timeout: timed out after 33000 ms'],
    ['field', 'focused_text_field', 3000, 'field found=false single_line=false secure=false no_box=false ax=false before=0 chars in 3000 ms'],
    ['polish', 'kelvo_polish', 45_000, 'polish failed: ai_unavailable: timed out after 45000 ms'],
    ['paste', 'inject_text_into_active_app', 8000, 'paste error=timeout: timed out after 8000 ms'],
  ] as const)('gives up on the %s after its limit', async (_what, cmd, ms, line) => {
    const t = setUpFlow();
    t.transcript('hello there');
    t.bridge.answer(cmd, never);
    // 4 s spoken: the stop may take 30 s + 3 s
    await t.dictate(4000);
    const startedWaiting = Date.now();
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(t.logged).not.toContain(line);
    await vi.advanceTimersByTimeAsync(1);
    await drain();
    expect(t.logged).toContain(line);
    expect(Date.now() - startedWaiting).toBe(ms);
  });

  it('says the speech took too long when the stop times out', async () => {
    const t = setUpFlow();
    t.bridge.answer('stop_native_recording_and_transcribe', never);
    await t.dictate(1000);
    await vi.advanceTimersByTimeAsync(30_750);
    await drain();
    const text = '⚠️ Turning your speech into text took too long. Please try again.';
    expect(t.notices()).toEqual([{ headline: 'Stopped', detail: text, tone: 'error' }]);
    expect(t.flow.view.get().statusText).toBe(text);
  });

  it('finishes a recording by itself at five minutes', async () => {
    const t = setUpFlow();
    t.transcript('long talk');
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    await vi.advanceTimersByTimeAsync(299_999);
    expect(t.flow.view.get()).toMatchObject({ isRecording: true, recordingDuration: 299 });
    await vi.advanceTimersByTimeAsync(1);
    await drain();
    expect(t.bridge.callsOf('stop_native_recording_and_transcribe')).toHaveLength(1);
  });
});

describe('rescues', () => {
  it.each([
    ['limit', 'Stopped', 'Listening stopped at the 5-minute limit. Please try again.'],
    ['no_answer', 'Stopped', 'That took too long, so Kelvo Flow stopped it. Please try again.'],
    ['mic_lost', 'Microphone stopped', 'The microphone closed while listening. Please try again.'],
  ])('ends the current run on "%s" with its notice', async (reason, headline, detail) => {
    const t = setUpFlow();
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    const run = t.bridge.callsOf('voice_state')[0].run;
    t.flow.onVoiceEvent('voice-rescue', { reason, run });
    expect(t.logged).toContain(`rescued (${reason})`);
    expect(t.flow.view.get()).toMatchObject({ isRecording: false, isProcessing: false, statusText: `⚠️ ${detail}` });
    expect(t.notices()).toEqual([{ headline, detail, tone: 'error' }]);
  });

  it('hides the bar for a rescue without a notice, and ignores one for an older run', async () => {
    const t = setUpFlow();
    t.transcript('x');
    await t.dictate();
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    const runs = t.bridge.callsOf('voice_state').map((a) => a.run as number);
    t.flow.onVoiceEvent('voice-rescue', { reason: 'limit', run: Math.min(...runs) });
    expect(t.flow.view.get().isRecording).toBe(true);
    t.flow.onVoiceEvent('voice-rescue', { reason: 'orphan', run: Math.max(...runs) });
    expect(t.flow.view.get()).toMatchObject({ isRecording: false, statusText: 'Dictation stopped' });
    expect(t.lastBar()?.phase).toBe('idle');
  });

  it('keeps its notice on the bar when the rescued pipeline ends later', async () => {
    const t = setUpFlow();
    const polish = held<unknown>();
    t.bridge.answer('kelvo_polish', () => polish.promise);
    t.transcript('hello');
    await t.dictate();
    const run = t.bridge.callsOf('voice_state')[0].run;
    t.flow.onVoiceEvent('voice-rescue', { reason: 'no_answer', run });
    polish.resolve({ text: 'Hello.' });
    await drain();
    expect(t.lastBar()).toMatchObject({ phase: 'notice', notice: { headline: 'Stopped' } });
    expect(t.bridge.callsOf('inject_text_into_active_app')).toEqual([]);
  });

  it('makes a running pipeline end as cancelled', async () => {
    const t = setUpFlow();
    const stop = held<string>();
    t.transcript(stop.promise);
    await t.dictate();
    const run = t.bridge.callsOf('voice_state')[0].run;
    t.flow.onVoiceEvent('voice-rescue', { reason: 'no_answer', run });
    stop.resolve('too late');
    await drain();
    expect(t.st.history.history.get()).toEqual([]);
  });
});

describe('gestures, bar actions and styles', () => {
  it('switches a held recording to hands-free and back, with the status and the bar', () => {
    const t = setUpFlow();
    t.flow.onVoiceEvent('voice-gesture', { name: 'press', target: MAIL });
    expect(t.flow.view.get()).toMatchObject({ mode: 'holding', statusText: 'Listening • Release to polish and paste' });
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap_assistant', assistant: true });
    expect(t.flow.view.get()).toMatchObject({ mode: 'latched', recordingIntent: 'assistant', statusText: 'Listening • Press fn or ✓ to finish' });
    expect(t.lastBar()).toMatchObject({ phase: 'listening', handsFree: true, assistant: true, folders: ['Work', 'Ideas', 'To-do'], visibleFolders: 3 });
    t.flow.onVoiceEvent('voice-gesture', { name: 'press_cancel' });
    expect(t.flow.view.get()).toMatchObject({ isRecording: false, statusText: 'Listening • Press fn or ✓ to finish' });
    expect(t.bridge.callsOf('stop_native_recording_and_transcribe')).toEqual([{ prompt: '' }]);
  });

  it.each([
    ['the window hotkey', (t: ReturnType<typeof setUpFlow>) => t.flow.startFromWindow('latched'), 'Listening • Click ✓ or press fn to finish'],
    ['Alt+Space', (t: ReturnType<typeof setUpFlow>) => t.flow.onShortcut(), 'Listening • Press ⌥ Space again to finish'],
  ])('starts hands-free from %s: shows the bar and starts the microphone itself', (_what, start, status) => {
    const t = setUpFlow();
    start(t);
    expect(t.flow.view.get()).toMatchObject({ isRecording: true, mode: 'latched', statusText: status });
    expect(t.bridge.callsOf('toggle_floating_pill')).toEqual([{ pillMode: true }]);
    expect(t.bridge.callsOf('start_native_recording')).toEqual([{}]);
    expect(t.lastBar()).toMatchObject({ phase: 'listening', handsFree: true, startedAt: Date.now() });
  });

  it('sends the stop of a quick second press only after the start sent by the page has been answered', async () => {
    for (const end of ['finish', 'cancel'] as const) {
      const t = setUpFlow();
      t.transcript('hello');
      const started = held<null>();
      t.bridge.answer('start_native_recording', () => started.promise);
      t.flow.onShortcut();
      if (end === 'finish') t.flow.onShortcut();
      else t.flow.cancelDictation();
      await drain();
      expect(t.bridge.callsOf('stop_native_recording_and_transcribe')).toEqual([]);
      started.resolve(null);
      await drain();
      expect(t.bridge.callsOf('stop_native_recording_and_transcribe')).toHaveLength(1);
    }
  });

  it('finishes a hands-free recording on Alt+Space and ignores it while holding', async () => {
    const t = setUpFlow();
    t.transcript('hello');
    t.flow.onVoiceEvent('voice-gesture', { name: 'press', target: MAIL });
    t.flow.onShortcut();
    expect(t.flow.view.get().isRecording).toBe(true);
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    t.flow.onShortcut();
    await drain();
    expect(t.bridge.callsOf('stop_native_recording_and_transcribe')).toHaveLength(1);
  });

  it('shows the idle status in the platform\'s wording once it is known', () => {
    const t = setUpFlow();
    expect(t.flow.view.get().statusText).toBe('Hold fn to dictate • Tap fn for hands-free • Hold fn + ctrl for a folder note');
    t.env.facts = LINUX;
    t.flow.refreshWording();
    expect(t.flow.view.get().statusText).toBe(
      'Hold Right Ctrl to dictate • Tap Right Ctrl for hands-free • Hold Right Ctrl with the other Ctrl for a folder note',
    );
  });

  it('offers the folders for a note pinned first, then by their newest note, without Saved Messages', () => {
    const note = (id: string, createdAt: string) => ({
      id, timestamp: '', createdAt, rawText: 'x', polishedText: 'x', subject: '', priority: 'Normal' as const, completed: false,
    });
    expect(barFolders([
      { id: 'saved-messages', name: 'Saved Messages', description: '', createdAt: '', entries: [note('s', '2026-03-10T00:00:00Z')] },
      { id: 'a', name: 'Old', description: '', createdAt: '', entries: [note('1', '2026-01-01T00:00:00Z')] },
      { id: 'b', name: 'Empty', description: '', createdAt: '', entries: [] },
      { id: 'c', name: 'Recent', description: '', createdAt: '', entries: [note('2', '2026-03-01T00:00:00Z')] },
      { id: 'd', name: 'Pinned', description: '', createdAt: '', entries: [], pinned: true },
    ], T0)).toEqual(['Pinned', 'Recent', 'Old', 'Empty']);
  });

  it('records the folder chosen on the bar without sending it back', () => {
    const t = setUpFlow();
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap_assistant', assistant: true });
    const sent = t.barStates().length;
    t.flow.chooseFolder('Work');
    expect(t.barStates()).toHaveLength(sent);
    expect(t.st.chosenFolder.get()).toBe('Work');
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap_assistant', assistant: true });
    expect(t.lastBar()?.chosenFolder).toBe('Work');
  });

  it('polishes another style once and shows it while it is still chosen', async () => {
    const t = setUpFlow();
    t.transcript('see you');
    await t.dictate();
    t.flow.selectPolishStyle('casual');
    t.flow.selectPolishStyle('concise');
    t.flow.selectPolishStyle('casual');
    await drain();
    expect(t.bridge.callsOf('kelvo_polish').map((a) => a.style)).toEqual(['professional', 'casual', 'concise']);
    expect(t.flow.view.get()).toMatchObject({ polishStyle: 'casual', polishedTranscript: 'Polished: see you' });
    expect(t.st.settings.polishStyle.get()).toBe('casual');
  });

  it('polishes a history record again with its style and application, each run with its own records', async () => {
    const t = setUpFlow();
    const record = { id: '1', timestamp: '09:00', rawText: 'thanks for today', polishedText: '', style: 'casual', appName: 'Slack', latencyMs: 8, createdAt: '' };
    t.st.page.set('notetaker');
    await Promise.all([t.flow.repolishHistoryItem(record), t.flow.repolishHistoryItem({ ...record, rawText: 'see you monday' })]);
    expect(t.st.page.get()).toBe('dictation');
    expect(t.bridge.callsOf('kelvo_polish').map((a) => [a.style, a.appLabel, a.appPackage])).toEqual([
      ['casual', 'Slack', ''],
      ['casual', 'Slack', ''],
    ]);
    expect(t.st.history.history.get().map((r) => r.polishedText).sort()).toEqual(['Polished: see you monday', 'Polished: thanks for today']);
  });

  it('polishes a draft, and says why when it cannot', async () => {
    const t = setUpFlow();
    const id = t.st.drafts.createNote();
    t.st.drafts.updateNote(id, { text: 'dear team\nthe plan' });
    await t.flow.polishNote(id);
    expect(t.bridge.callsOf('kelvo_polish')[0]).toMatchObject({ appKind: 'notes', appPackage: 'com.tessaro.kelvoflow', mode: 'dictation', folders: [] });
    expect(t.st.drafts.notes.get()[0].text).toBe('Polished: dear team\nthe plan');
    // an edit made while the engine works is kept
    const reply = held<unknown>();
    t.bridge.answer('kelvo_polish', () => reply.promise);
    const polishing = t.flow.polishNote(id);
    t.st.drafts.updateNote(id, { text: 'my own words' });
    reply.resolve({ text: 'Engine words.' });
    await polishing;
    expect(t.st.drafts.notes.get()[0].text).toBe('my own words');
    t.bridge.answer('kelvo_polish', () => Promise.reject('no_internet: down'));
    await t.flow.polishNote(id);
    expect(t.flow.view.get().statusText).toBe("⚠️ No internet connection, so the draft wasn't polished.");
    expect(t.logged).toContain('draft polish failed: no_internet: down');
    // an answer that comes after the account space changed goes nowhere
    const late = held<unknown>();
    t.bridge.answer('kelvo_polish', () => late.promise);
    const polishingLate = t.flow.polishNote(id);
    t.switchSpace();
    late.resolve({ text: 'Engine words.' });
    await polishingLate;
    expect(t.st.drafts.notes.get()[0].text).toBe('my own words');
    expect(t.logged).toContain('draft polish: the account space changed, the answer is dropped');
  });

  it.each([
    [true, true],
    [false, false],
    ['not_available: x', false],
  ])('reads the engine as online when kelvo_status answers %j', async (answer, online) => {
    const t = setUpFlow();
    t.bridge.answer('kelvo_status', () => (typeof answer === 'string' ? Promise.reject(answer) : answer));
    const pending = t.flow.checkEngine();
    expect(t.flow.view.get().engineOnline).toBeNull();
    expect(await pending).toBe(online);
    expect(t.flow.view.get().engineOnline).toBe(online);
  });
});

describe('permission watch', () => {
  it('warns once about the first lost permission, and again after it came back and went', () => {
    const t = setUpFlow();
    t.flow.onSystemWatch({ input_monitoring: true, accessibility: false });
    t.flow.onNoticeDone(t.lastBar()?.noticeId);
    t.flow.onSystemWatch({ input_monitoring: true, accessibility: false });
    t.flow.onSystemWatch({ input_monitoring: true, accessibility: true });
    t.flow.onSystemWatch({ input_monitoring: false, accessibility: false });
    expect(t.notices()).toEqual([
      { headline: 'Pasting is switched off', detail: 'macOS took away Accessibility, so your words are only copied.', tone: 'warning', permission: 'accessibility' },
      { headline: 'The fn key is switched off', detail: "macOS took away Input Monitoring, so fn won't work in other apps.", tone: 'warning', permission: 'input_monitoring' },
    ]);
    expect(t.logged).toContain('bar notice: accessibility is off');
  });

  it('waits for a recording to end, and keeps quiet for a muted kind or during the welcome setup', async () => {
    const t = setUpFlow();
    t.bridge.answer('system_watch', () => ({ input_monitoring: false, accessibility: true, secure_input_app: null }));
    t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    t.flow.onSystemWatch({ input_monitoring: false, accessibility: true });
    expect(t.notices()).toEqual([]);
    t.flow.cancelDictation();
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.notices().map((n) => n.permission)).toEqual(['input_monitoring']);

    const muted = setUpFlow();
    muted.st.settings.barWatchMute.set({ input_monitoring: true, accessibility: false });
    muted.flow.onSystemWatch({ input_monitoring: false, accessibility: true });
    const welcome = setUpFlow({ welcomeDone: false });
    welcome.flow.onSystemWatch({ input_monitoring: false, accessibility: true });
    expect([...muted.notices(), ...welcome.notices()]).toEqual([]);
  });
});

describe('the voice input for fields', () => {
  function voiceInput(answer: unknown) {
    const t = setUpFlow();
    t.transcript(answer);
    const delivered: string[] = [];
    const toggle = (typed = 'Summarise') => t.flow.voiceInput.toggle(typed, (text) => delivered.push(text));
    return { t, delivered, toggle };
  }

  it.each([
    ['a text', 'this week', { problem: '' }, ['Summarise This week.']],
    ['nothing', '', { problem: 'missed' }, []],
    ['a silent microphone', () => Promise.reject('MIC_SILENT'), { problem: 'mic' }, []],
    ['an error', () => Promise.reject('model_missing: x'), { problem: 'missed' }, []],
  ])('finishes with %s', async (_what, answer, view, delivered) => {
    const v = voiceInput(answer);
    v.toggle();
    expect(v.t.flow.view.get().voiceInput).toEqual({ listening: true, transcribing: false, problem: '' });
    expect(v.t.bridge.callsOf('voice_state')[0]).toMatchObject({ phase: 'listening', limitSecs: 60 });
    v.toggle();
    expect(v.t.flow.view.get().voiceInput).toMatchObject({ listening: false, transcribing: true });
    await drain();
    expect(v.t.flow.view.get().voiceInput).toEqual({ listening: false, transcribing: false, ...view });
    expect(v.delivered).toEqual(delivered);
    expect(v.t.bridge.callsOf('voice_state').map((a) => a.phase)).toEqual(['listening', 'processing', 'idle']);
  });

  it('finishes by itself after 60 s, and gives "mic" when the microphone cannot start', async () => {
    const v = voiceInput('hello');
    v.toggle('');
    await vi.advanceTimersByTimeAsync(60_000);
    await drain();
    expect(v.delivered).toEqual(['Hello.']);

    const w = voiceInput('hello');
    w.t.bridge.answer('start_native_recording', () => Promise.reject('mic: none'));
    w.toggle();
    await drain();
    expect(w.t.flow.view.get().voiceInput).toEqual({ listening: false, transcribing: false, problem: 'mic' });
  });

  it('is cancelled by the bar, reset by a rescue of its run and by the main dictation, and refuses to start over it', async () => {
    const v = voiceInput('late words');
    v.toggle();
    v.t.flow.onVoiceEvent('pill-action', 'cancel');
    expect(v.t.flow.view.get().voiceInput).toEqual({ listening: false, transcribing: false, problem: '' });
    expect(v.t.flow.view.get().statusText).not.toBe('Dictation cancelled');

    v.toggle();
    const run = v.t.bridge.callsOf('voice_state').slice(-1)[0]!.run;
    v.t.flow.onVoiceEvent('voice-rescue', { reason: 'mic_lost', run });
    expect(v.t.flow.view.get().voiceInput.problem).toBe('mic');

    v.toggle();
    v.t.flow.onVoiceEvent('voice-gesture', { name: 'tap', target: MAIL });
    expect(v.t.flow.view.get().voiceInput.listening).toBe(false);
    v.toggle();
    expect(v.t.flow.view.get().voiceInput.listening).toBe(false);
    await drain();
    expect(v.delivered).toEqual([]);
  });
});
