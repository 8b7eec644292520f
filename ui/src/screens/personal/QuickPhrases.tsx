// Quick Phrases: a spoken trigger that inserts a saved text.
import { useState, type KeyboardEvent } from 'react';
import { Dialog } from '../../controls/Dialog';
import type { SortOrder } from '../../controls/sortOrder';
import type { QuickPhrase } from '../../data/records';
import type { Timers } from '../../flow/timeLimits';
import { importPhrasesFile } from '../../personal/imports';
import { emptyListText, phrasesView, shortened } from '../../personal/lists';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { Banner, FlashMessage, ImportButton, ListBar, ScreenHead, useFlash } from './parts';

// Examples only: addresses under a domain reserved for examples.
const EXAMPLE_EMAIL = 'alex@example.com';
const EXAMPLE_LINK = 'https://example.com/meet/alex';

type Editing = { id: null } | QuickPhrase;

export function QuickPhrases({ app, timers }: { app: MainApp; timers?: Timers }) {
  const state = useStore(app.shell, (s) => s.state);
  const store = state.vocabulary;
  const phrases = useStore(store.snippets);
  const [searchOpen, setSearchOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [order, setOrder] = useState<SortOrder>('newest');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [flash, showFlash] = useFlash(timers);

  const rows = phrasesView(phrases, query, order);
  // The lists may belong to another account by the time the file is read.
  const importDeps = { log: state.env.log, current: () => app.shell.get().state === state };
  const onFile = (file: File) =>
    void importPhrasesFile(file, store.importSnippets, importDeps).then((message) => {
      if (message !== null) showFlash(message);
    });

  return (
    <section className="personal" aria-label="Quick Phrases">
      <ScreenHead title="Quick Phrases">
        <ImportButton title="One per line: trigger, text  or  trigger -> text" onFile={onFile} />
        <button type="button" className="personal__button personal__button--primary" onClick={() => setEditing({ id: null })}>
          <span aria-hidden="true">+</span> Add new
        </button>
      </ScreenHead>
      <FlashMessage message={flash} />
      <Banner
        heading={
          <>
            Say a few words, get the <em>whole</em> text.
          </>
        }
      >
        <p className="personal__banner-text">Save text you use often — an email, a link, a prompt — then just say its name to drop it in.</p>
        <ul className="personal__examples">
          <li>
            <span className="personal__word">“my email”</span> <span className="personal__arrow">→</span>{' '}
            <span className="personal__replacement">{EXAMPLE_EMAIL}</span>
          </li>
          <li>
            <span className="personal__word">“meeting link”</span> <span className="personal__arrow">→</span>{' '}
            <span className="personal__replacement">{EXAMPLE_LINK}</span>
          </li>
        </ul>
        <button type="button" className="personal__button personal__button--primary" onClick={() => setEditing({ id: null })}>
          Add new phrase
        </button>
      </Banner>
      <ListBar
        placeholder="Search phrases"
        search={{ open: searchOpen, query, setOpen: setSearchOpen, setQuery }}
        order={order}
        onOrderChange={setOrder}
      />
      {rows.length === 0 ? (
        <p className="personal__empty">{emptyListText('phrases', query.trim() !== '')}</p>
      ) : (
        <ul className="personal__list">
          {rows.map((phrase) => (
            <li key={phrase.id} className="personal__row">
              <span className="personal__row-main">
                <span className="personal__word">{phrase.trigger}</span>
                <span className="personal__arrow">→</span>
                <span className="personal__row-text" title={phrase.expansion}>
                  {shortened(phrase.expansion)}
                </span>
              </span>
              <span className="personal__row-actions">
                <button type="button" className="personal__link" onClick={() => setEditing(phrase)}>
                  Edit
                </button>
                <button type="button" className="personal__link personal__link--danger" onClick={() => store.removeSnippet(phrase.id)}>
                  Delete
                </button>
              </span>
            </li>
          ))}
        </ul>
      )}
      {editing && (
        <PhraseDialog
          phrase={editing.id === null ? null : editing}
          onClose={() => setEditing(null)}
          onSave={(trigger, expansion) => {
            if (editing.id === null) store.addSnippet(trigger, expansion);
            else store.updateSnippet(editing.id, trigger, expansion);
            setEditing(null);
          }}
        />
      )}
    </section>
  );
}

// Cmd+Enter on macOS, Ctrl+Enter elsewhere: a plain Enter makes a new line in the text.
function isSaveKey(event: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey'>): boolean {
  return event.key === 'Enter' && (event.metaKey || event.ctrlKey);
}

function PhraseDialog({
  phrase,
  onClose,
  onSave,
}: {
  phrase: QuickPhrase | null;
  onClose: () => void;
  onSave: (trigger: string, expansion: string) => void;
}) {
  const [trigger, setTrigger] = useState(phrase?.trigger ?? '');
  const [expansion, setExpansion] = useState(phrase?.expansion ?? '');
  const ready = trigger.trim() !== '' && expansion.trim() !== '';
  const title = phrase ? 'Edit phrase' : 'New phrase';
  const save = () => {
    if (ready) onSave(trigger, expansion);
  };
  return (
    <Dialog title={title} size="small" onClose={onClose}>
      <form
        className="personal__form"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
        onKeyDown={(event) => {
          if (!isSaveKey(event)) return;
          event.preventDefault();
          save();
        }}
      >
        <h2 className="personal__dialog-title">{title}</h2>
        <p className="personal__dialog-text">Say the trigger while dictating and Kelvo Flow inserts the text instead.</p>
        <label className="personal__field">
          <span className="personal__label">When I say</span>
          <input autoFocus value={trigger} placeholder="e.g. my email" onChange={(e) => setTrigger(e.target.value)} />
        </label>
        <label className="personal__field">
          <span className="personal__label">Insert</span>
          <textarea rows={4} value={expansion} placeholder={EXAMPLE_EMAIL} onChange={(e) => setExpansion(e.target.value)} />
        </label>
        <div className="personal__dialog-actions">
          <button type="button" className="personal__button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="personal__button personal__button--primary" disabled={!ready}>
            {phrase ? 'Save changes' : 'Save'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
