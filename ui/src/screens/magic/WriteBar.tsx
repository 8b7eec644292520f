// The bar while notes are picked for writing: how many, the format, anything to add, "Write it".
import { useState } from 'react';
import type { NoteView } from '../../folders/noteViews';
import type { FolderAi } from '../../magic/folderAi';
import { FORMAT_NAMES, pickedText, WRITE_FORMATS, WRITE_INSTRUCTION_MAX, type WriteFormat } from '../../magic/writing';
import { useStore } from '../../state/useStore';

export function WriteBar({ ai, folderId, views }: { ai: FolderAi; folderId: string; views: readonly NoteView[] }) {
  const picked = useStore(ai.picking, (p) => (p?.folderId === folderId ? p.ids : null));
  const [format, setFormat] = useState<WriteFormat>('email');
  const [extra, setExtra] = useState('');
  if (!picked) return null;
  const count = views.filter((v) => v.folderId === folderId && picked.includes(v.entry.id)).length;
  return (
    <div className="folders-card write-bar" role="group" aria-label="Write from notes">
      <div className="write-bar__head">
        <strong>{pickedText(count)}</strong>
        <button type="button" className="magic__chip" aria-label="Close" onClick={() => ai.stopPicking()}>
          ✕
        </button>
      </div>
      <div className="magic-sheet__chips" role="radiogroup" aria-label="Format">
        {WRITE_FORMATS.map((f) => (
          <button key={f} type="button" role="radio" aria-checked={format === f} className={`magic__chip${format === f ? ' magic__chip--on' : ''}`} onClick={() => setFormat(f)}>
            {FORMAT_NAMES[f]}
          </button>
        ))}
      </div>
      <input
        className="write-bar__extra"
        placeholder="Anything to add? “To Sarah, short and friendly”"
        maxLength={WRITE_INSTRUCTION_MAX}
        value={extra}
        onChange={(e) => setExtra(e.target.value.slice(0, WRITE_INSTRUCTION_MAX))}
      />
      <button type="button" className="magic__chip" disabled={count === 0} onClick={() => void ai.write(folderId, views, format, extra)}>
        Write it
      </button>
    </div>
  );
}
