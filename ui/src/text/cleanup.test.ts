import { describe, expect, it } from 'vitest';
import { basicCleanup } from './cleanup';
import { applyQuickPhrases } from './phrases';

describe('basicCleanup', () => {
  it.each([
    ['meet at 5 wait no 6', 'Meet at 6.'],
    ["um so i think i think it's fine", "I think it's fine."],
    ['hey anna can you send it', 'Hey anna, can you send it.'],
    ['pls send the deck tmrw btw', 'Please send the deck tomorrow by the way.'],
    // every self-correction, not only the first
    ['red scratch that blue and big or rather small', 'Blue and small.'],
    // fillers only as whole words: "umbrella", "errand", "likely" stay
    ['ummm bring the umbrella uhh and the errand list likely', 'Bring the umbrella and the errand list likely.'],
    ['it was, like, basically, you know, kind of great', 'It was, great.'],
    ['okay the plan is set', 'The plan is set.'],
    // "so" is only dropped at the start and before a word
    ['so', 'So.'],
    ['the the report is is done', 'The report is done.'],
    ['see you soon see you soon', 'See you soon.'],
    // four words said twice are kept: only groups of one to three words count
    ['see you at noon see you at noon', 'See you at noon see you at noon.'],
    // a greeting that already has its comma, and one with no name after it
    ['hi, how are you', 'Hi, how are you.'],
    ['hello anna', 'Hello anna.'],
    ['i know i can', 'I know I can.'],
    ['wow !  really ?  yes', 'Wow! Really? Yes.'],
    ['is it done?', 'Is it done?'],
    ['the list:', 'The list:'],
    ['   ', ''],
    // letters of other scripts count as letters: no filler removed inside a word
    ['çumar gitti', 'Çumar gitti.'],
    ['merhaba ayşe nasılsın', 'Merhaba ayşe, nasılsın.'],
  ])('%j → %j', (input, expected) => {
    expect(basicCleanup(input)).toBe(expected);
  });

  it('writes vocabulary words as the vocabulary spells them, as whole words only', () => {
    expect(basicCleanup('open kelvo flow and ask postgresql', ['Kelvo Flow', ' PostgreSQL '])).toBe(
      'Open Kelvo Flow and ask PostgreSQL.',
    );
    expect(basicCleanup('the kelvo flows', ['Kelvo Flow'])).toBe('The kelvo flows.');
    // regular-expression characters in a word are taken literally
    expect(basicCleanup('i write c++ and c.', ['C++'])).toBe('I write C++ and c.');
  });
});

describe('applyQuickPhrases', () => {
  it.each([
    ['my addr please', [{ trigger: 'my addr', expansion: '1 Main St' }], '1 Main St please'],
    ['MY ADDR', [{ trigger: ' my addr ', expansion: 'x' }], 'x'],
    // whole words only; a blank trigger does nothing
    ['sigh signature sig', [{ trigger: 'sig', expansion: 'Best, A' }, { trigger: '  ', expansion: 'no' }], 'sigh signature Best, A'],
    // the expansion is literal text, and phrases apply in list order
    ['price', [{ trigger: 'price', expansion: '$& cost' }, { trigger: 'cost', expansion: 'fee' }], '$& fee'],
  ])('%j', (text, phrases, expected) => {
    expect(applyQuickPhrases(text, phrases)).toBe(expected);
  });
});
