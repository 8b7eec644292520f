import { describe, expect, it } from 'vitest';
import { appCategory, styleCategory } from './appCategory';
import { appKind, type FieldContext } from './appKind';
import { formatForInsertion } from './insertion';

function field(patch: Partial<FieldContext>): FieldContext {
  return { found: true, before_text: '', next_char: '', hint: '', single_line: false, secure: false, search: false, no_text_box: false, ...patch };
}

describe('appKind', () => {
  it.each([
    ['com.apple.mail', null, 'email'],
    ['com.apple.mail', field({ single_line: true, hint: 'Subject:' }), 'email subject'],
    ['com.apple.mail', field({ single_line: false, hint: 'Subject' }), 'email'],
    ['com.apple.mail', field({ found: false, single_line: true, hint: 'Konu' }), 'email'],
    ['com.google.Chrome', field({ single_line: true, hint: 'Address and search bar' }), 'search'],
    ['com.google.Chrome', field({ single_line: true, hint: 'Comment' }), 'browser'],
    ['com.tinyspeck.slackmacgap', field({ search: true }), 'search'],
    ['com.jetbrains.pycharm', null, 'code'],
    ['com.jetbrains', null, 'other'],
    ['COM.APPLE.MAIL', null, 'other'],
    ['', null, 'other'],
  ])('%s with %j → %s', (bundle, context, expected) => {
    expect(appKind(bundle, context)).toBe(expected);
  });
});

describe('formatForInsertion', () => {
  it.each([
    ['hello', field({ before_text: 'Hi,' }), ' hello'],
    ['hello', field({ before_text: 'Hi, ' }), 'hello'],
    ['hello', field({ next_char: 'w' }), 'hello '],
    ['hello ', field({ next_char: 'w' }), 'hello '],
    ['hello', field({ next_char: '.' }), 'hello'],
    ['“quoted”', field({ before_text: 'said' }), ' “quoted”'],
    [', then', field({ before_text: 'first' }), ', then'],
    ['a\n  b\r\nc', field({ single_line: true }), 'a b c'],
    ['a\nb', field({ single_line: false }), 'a\nb'],
    ['a\nb', field({ found: false, single_line: true, before_text: 'x' }), 'a\nb'],
    ['a\nb', null, 'a\nb'],
  ])('%j into %j → %j', (text, context, expected) => {
    expect(formatForInsertion(text, context)).toBe(expected);
  });
});

describe('appCategory', () => {
  it.each([
    ['Slack', 'work', 'work'],
    ['\u200EMicrosoft Outlook ', 'email', 'email'],
    ['Visual Studio Code', 'ai', 'other'],
    ['Code', 'ai', 'other'],
    ['Codex', 'other', 'other'],
    ['Notes', 'documents', 'other'],
    ['WhatsApp Beta', 'personal', 'personal'],
    ['Mailbird', 'other', 'other'],
  ])('%j', (name, category, style) => {
    expect(appCategory(name)).toBe(category);
    expect(styleCategory(name)).toBe(style);
  });
});
