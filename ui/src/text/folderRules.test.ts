import { describe, expect, it } from 'vitest';
import { cleanContent, inferAssistantFolder, parseFolderCommand } from './folderCommands';
import { canonicalFolderName, titleCase } from './folderNames';
import { classifySubject } from './subject';

const DEFAULTS = ['Saved Messages', 'Work', 'Ideas', 'To-do'];

describe('canonicalFolderName', () => {
  it.each([
    ['my ideas folder', ['Saved Messages', 'Ideas & Strategy'], 'Ideas & Strategy'],
    ['my ideas folder', DEFAULTS, 'Ideas'],
    ['the folder', DEFAULTS, 'Notes'],
    ['', DEFAULTS, 'Notes'],
    ['the apps', ['apps'], 'apps'],
    ['app store', ['Apps'], 'Apps'],
    ['apps', DEFAULTS, 'apps'],
    ['to-do list', DEFAULTS, 'To-do'],
    ['todo', ['Saved Messages'], 'todo'],
    ['daily organization', ['Daily Organisation'], 'Daily Organisation'],
    ['saved messages', ['saved messages'], 'saved messages'],
    ['WORK', DEFAULTS, 'Work'],
    ['"Clients" (2025)!', DEFAULTS, 'Clients 2025'],
    // "to" inside a word is not a filler word
    ['tomatoes', DEFAULTS, 'tomatoes'],
  ])('%j among %j → %j', (name, existing, expected) => {
    expect(canonicalFolderName(name, existing)).toBe(expected);
  });

  it('title-cases every word', () => {
    expect(titleCase('suppliers and clients')).toBe('Suppliers And Clients');
  });
});

describe('classifySubject', () => {
  it.each([
    ['call the supplier about the invoice', 'Meetings & Communications', 'Normal'],
    ['fix the login bug asap', 'App Development & Product', 'High'],
    ['send the invoice by 5pm', 'Finance, Contracts & Operations', 'High'],
    ['send the invoice by 5 pm', 'Finance, Contracts & Operations', 'High'],
    ['buy milk', 'Action Items & Tasks', 'Normal'],
    ['a quiet thought', 'General Notes & Ideas', 'Normal'],
    // whole words only: "application" is not "app", "bypass 5" is not "by 5pm", "today's" still has "today"
    ['application form review', 'Action Items & Tasks', 'Normal'],
    ["bypass 5pm, review today's list", 'Action Items & Tasks', 'High'],
    ['FOLLOW UP with Q3 numbers', 'Meetings & Communications', 'Normal'],
  ])('%j', (text, subject, priority) => {
    expect(classifySubject(text)).toEqual({ subject, priority });
  });
});

describe('parseFolderCommand', () => {
  it.each([
    ['add to Work: send the invoice on Friday', DEFAULTS, { kind: 'add', folder: 'Work', content: 'send the invoice on Friday' }],
    ['create a folder called suppliers', DEFAULTS, { kind: 'create', folder: 'suppliers', content: '' }],
    ['to work on the deck', DEFAULTS, { kind: 'add', folder: 'Work', content: 'on the deck' }],
    ['add to the apps folder: fix login', ['Apps'], { kind: 'add', folder: 'Apps', content: 'fix login' }],
    ['add to the apps folder: fix login', DEFAULTS, { kind: 'add', folder: 'apps', content: 'fix login' }],
    // pattern 1 with content
    ['please make a new folder named Garden and add buy seeds.', DEFAULTS, { kind: 'add', folder: 'Garden', content: 'buy seeds' }],
    // pattern 2; but not when the name holds "to", "this", ...
    ['create a travel folder', DEFAULTS, { kind: 'create', folder: 'travel', content: '' }],
    ['add this to travel folder', DEFAULTS, { kind: 'create', folder: 'travel', content: '' }],
    // pattern 3: empty content becomes a placeholder task
    ['put this note into ideas', DEFAULTS, { kind: 'add', folder: 'Ideas', content: 'New voice task' }],
    // pattern 4: a named folder that is not known
    ['save this into the garden folder, water the roses', DEFAULTS, { kind: 'add', folder: 'garden', content: 'water the roses' }],
    // pattern 5
    ['add it to folder called Travel saying book hotel', DEFAULTS, { kind: 'add', folder: 'Travel', content: 'book hotel' }],
    // pattern 7: the content comes first
    ['buy milk and add it to my to-do folder', DEFAULTS, { kind: 'add', folder: 'To-do', content: 'buy milk' }],
    // pattern 8
    ['folder Garden add water the roses', DEFAULTS, { kind: 'add', folder: 'Garden', content: 'water the roses' }],
    ['Ideas: a podcast about maps', DEFAULTS, { kind: 'add', folder: 'Ideas', content: 'a podcast about maps' }],
    // leading punctuation is ignored; existing names with several words are known folders
    // (the name stays as spoken: filing matches folders without regard to case)
    ['... add to client projects - call Bob', ['Client Projects'], { kind: 'add', folder: 'client projects', content: 'call Bob' }],
    // content cleaning strips the "one task is ..." lead
    ['add to work: one task is that we call Bob', DEFAULTS, { kind: 'add', folder: 'Work', content: 'we call Bob' }],
  ])('%j', (text, names, expected) => {
    expect(parseFolderCommand(text, names)).toEqual(expected);
  });

  it.each([
    [''],
    [' ,.- '],
    ['send the report to Anna'],
    ['the workshop is on Monday'],
    ['remember the milk'],
  ])('%j is no command', (text) => {
    expect(parseFolderCommand(text, DEFAULTS)).toBeNull();
  });

  it('tries the patterns in order: an explicit create beats a later add', () => {
    // pattern 1 ("create … folder called") wins over pattern 8 ("folder X …")
    expect(parseFolderCommand('create folder called Work Trips', DEFAULTS)).toEqual({ kind: 'create', folder: 'Work Trips', content: '' });
  });
});

describe('cleanContent', () => {
  it.each([
    ['  - add this task to the ideas folder: try the new pen', 'try the new pen'],
    ['my task is that we call Bob', 'we call Bob'],
    ['one note saying call Bob', 'call Bob'],
    ['that we meet at ten', 'we meet at ten'],
    // nothing left after the instruction: the (empty) rest is the content
    ['send this to my garden folder', ''],
    ['plain note', 'plain note'],
  ])('%j → %j', (text, expected) => {
    expect(cleanContent(text)).toBe(expected);
  });
});

describe('inferAssistantFolder', () => {
  const folders = [
    { id: 'saved-messages', name: 'Saved Messages' },
    { id: 'folder-garden', name: 'Garden' },
    { id: 'work', name: 'Work' },
  ];
  it.each([
    ['add to work: call Bob', null, { folder: 'Work', content: 'call Bob' }],
    ['fix the menu in the app', null, { folder: 'Apps', content: 'fix the menu in the app' }],
    ['a thought for my ideas list', null, { folder: 'Ideas', content: 'a thought for my ideas list' }],
    ['water the garden tomorrow', null, { folder: 'Garden', content: 'water the garden tomorrow' }],
    ['please send garden folder water it', null, { folder: 'Garden', content: 'water it' }],
    // a spoken "add" command comes first, with the folder as spoken
    ['garden folder: water it', null, { folder: 'garden', content: 'water it' }],
    // Saved Messages is never inferred from the words, nor used as the fallback
    ['I like saved messages', folders[0], { folder: 'Notes', content: 'I like saved messages' }],
    ['remember the milk', folders[1], { folder: 'Garden', content: 'remember the milk' }],
  ])('%j', (text, selected, expected) => {
    expect(inferAssistantFolder(text, folders, selected)).toEqual(expected);
  });
});
