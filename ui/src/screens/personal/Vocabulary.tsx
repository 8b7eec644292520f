// Vocabulary: words spelled the user's way, and replacements ("btw → by the way").
import { useState } from 'react';
import { Dialog } from '../../controls/Dialog';
import type { SortOrder } from '../../controls/sortOrder';
import type { Timers } from '../../flow/timeLimits';
import { importVocabularyFile } from '../../personal/imports';
import { bannerWords, emptyListText, vocabularyView } from '../../personal/lists';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { Banner, FlashMessage, ImportButton, ListBar, ScreenHead, useFlash } from './parts';

export function Vocabulary({ app, timers }: { app: MainApp; timers?: Timers }) {
  const state = useStore(app.shell, (s) => s.state);
  const store = state.vocabulary;
  const entries = useStore(store.vocabulary);
  const [searchOpen, setSearchOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [order, setOrder] = useState<SortOrder>('newest');
  const [adding, setAdding] = useState(false);
  const [flash, showFlash] = useFlash(timers);

  const rows = vocabularyView(entries, query, order);
  // The lists may belong to another account by the time the file is read.
  const importDeps = { log: state.env.log, current: () => app.shell.get().state === state };
  const onFile = (file: File) =>
    void importVocabularyFile(file, store.importVocabulary, importDeps).then((message) => {
      if (message !== null) showFlash(message);
    });

  return (
    <section className="personal" aria-label="Vocabulary">
      <ScreenHead title="Vocabulary">
        <ImportButton onFile={onFile} />
        <button type="button" className="personal__button personal__button--primary" onClick={() => setAdding(true)}>
          <span aria-hidden="true">+</span> Add new
        </button>
      </ScreenHead>
      <FlashMessage message={flash} />
      <Banner
        heading={
          <>
            Your names and terms, spelled <em>your</em> way.
          </>
        }
      >
        <p className="personal__banner-text">
          Add a word once — names, company jargon, uncommon terms — and it's spelled right in every dictation. Add “btw → by the way” to replace words
          automatically.
        </p>
        <div className="personal__banner-row">
          <button type="button" className="personal__button personal__button--primary" onClick={() => setAdding(true)}>
            Add new word
          </button>
          {bannerWords(entries).map((word) => (
            <span key={word} className="personal__chip">
              {word}
            </span>
          ))}
        </div>
      </Banner>
      <ListBar
        placeholder="Search words"
        search={{ open: searchOpen, query, setOpen: setSearchOpen, setQuery }}
        order={order}
        onOrderChange={setOrder}
      />
      {rows.length === 0 ? (
        <p className="personal__empty">{emptyListText('words', query.trim() !== '')}</p>
      ) : (
        <ul className="personal__list">
          {rows.map((row) => (
            <li key={row.entry} className="personal__row">
              <span className="personal__row-main">
                <span className="personal__word">{row.word}</span>
                {row.replacement !== null && (
                  <>
                    <span className="personal__arrow" aria-label="replaced with">
                      →
                    </span>
                    <span className="personal__replacement">{row.replacement}</span>
                  </>
                )}
              </span>
              <button type="button" className="personal__link personal__link--danger" onClick={() => store.removeVocabularyEntry(row.entry)}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
      {adding && (
        <AddWordDialog
          onClose={() => setAdding(false)}
          onSave={(word, replacement) => {
            store.addVocabularyEntry(word, replacement);
            setAdding(false);
          }}
        />
      )}
    </section>
  );
}

function AddWordDialog({ onClose, onSave }: { onClose: () => void; onSave: (word: string, replacement: string) => void }) {
  const [word, setWord] = useState('');
  const [replacement, setReplacement] = useState('');
  const ready = word.trim() !== '';
  return (
    <Dialog title="Add to vocabulary" size="small" onClose={onClose}>
      <form
        className="personal__form"
        onSubmit={(event) => {
          event.preventDefault();
          if (ready) onSave(word, replacement);
        }}
      >
        <h2 className="personal__dialog-title">Add to vocabulary</h2>
        <p className="personal__dialog-text">A name, a brand or a term you use. Fill in “Replace with” to swap it automatically, like btw → by the way.</p>
        <label className="personal__field">
          <span className="personal__label">Word</span>
          <input autoFocus value={word} placeholder="e.g. a name or a product" onChange={(e) => setWord(e.target.value)} />
        </label>
        <label className="personal__field">
          <span className="personal__label">
            Replace with <span className="personal__optional">(optional)</span>
          </span>
          <input value={replacement} placeholder="Leave empty to keep the word as it is" onChange={(e) => setReplacement(e.target.value)} />
        </label>
        <div className="personal__dialog-actions">
          <button type="button" className="personal__button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="personal__button personal__button--primary" disabled={!ready}>
            Save
          </button>
        </div>
      </form>
    </Dialog>
  );
}
