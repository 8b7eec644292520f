// The Voice Bar: a pure view of the bar controller. Used alone in the `pill` window, and inside
// the main window's folder page (with `folderPage`).
import { useEffect, useLayoutEffect, useRef, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import type { BarController } from '../bar/barController';
import { folderChipRow } from '../bar/folderChips';
import { measureHitRects } from '../bar/hitRects';
import type { PressKind } from '../bar/press';
import { barLayout, type BarSymbol, type FolderPage } from '../bar/view';
import { WAVE_STAGGER_MS, waveHeights } from '../bar/wave';
import { Orb } from '../orb/Orb';
import { useStore } from '../state/useStore';
import './VoiceBar.css';

export interface VoiceBarProps {
  controller: BarController;
  folderPage?: FolderPage | null;
}

const MAIN_AREA_NAME = 'Kelvo Flow: hold to talk, tap for hands-free';

export function VoiceBar({ controller, folderPage = null }: VoiceBarProps) {
  const view = useStore(controller.store);
  const layout = barLayout(view, folderPage);
  const { bar } = view;
  const rootRef = useRef<HTMLDivElement>(null);
  const measures = folderPage === null;

  // After every render, and after every transition ends: the clickable regions.
  useLayoutEffect(() => {
    if (measures && rootRef.current) controller.reportHitRects(measureHitRects(rootRef.current));
  });
  useEffect(() => {
    const root = rootRef.current;
    if (!measures || !root) return;
    const measure = () => controller.reportHitRects(measureHitRects(root));
    root.addEventListener('transitionend', measure);
    return () => root.removeEventListener('transitionend', measure);
  }, [controller, measures]);

  // A press is followed wherever the pointer goes, also outside the bar.
  useEffect(() => {
    const move = (e: PointerEvent) => controller.pointerMove({ x: e.screenX, y: e.screenY });
    const up = () => controller.pointerUp();
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
    };
  }, [controller]);

  const press = (kind: PressKind) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    if (kind === 'drag' && e.target !== e.currentTarget) return;
    e.preventDefault();
    e.stopPropagation();
    controller.pointerDown(kind, { x: e.screenX, y: e.screenY });
  };
  const dragPress = folderPage === null ? press('drag') : undefined;

  const row = layout.folderChips
    ? folderChipRow(bar.folders, bar.visibleFolders, bar.chosenFolder, view.chipsExpanded)
    : null;
  const heights = layout.showNotice ? [] : waveHeights(bar.phase, view.level);
  const waveMotion = bar.phase === 'idle' ? 'resting' : bar.phase === 'processing' ? 'working' : 'live';

  return (
    <div ref={rootRef} className={`vb-window${folderPage ? ' vb-window--folder-page' : ''}`}>
      <div className="vb-stack">
        {layout.liveBubble !== null && (
          <div className="vb-live" aria-live="polite">
            <div className="vb-live__lines">
              <span>{layout.liveBubble}</span>
            </div>
          </div>
        )}

        {row && (
          <div className="vb-chips" role="radiogroup" aria-label="Choose the folder for this note">
            <Chip label="Auto" selected={bar.chosenFolder === null} onClick={() => controller.chooseFolder(null)} />
            {row.folders.map((name) => (
              <Chip key={name} label={name} selected={bar.chosenFolder === name} onClick={() => controller.chooseFolder(name)} />
            ))}
            {row.more > 0 && (
              <button type="button" className="vb-chip vb-chip--more" aria-label={`${row.more} more folders`}
                onClick={() => controller.setChipsExpanded(true)}>
                +{row.more}
              </button>
            )}
            {row.less && (
              <button type="button" className="vb-chip vb-chip--more" onClick={() => controller.setChipsExpanded(false)}>
                Less
              </button>
            )}
          </div>
        )}

        {layout.permissionChips && (
          <div className="vb-chips vb-chips--permission">
            <button type="button" className="vb-chip vb-chip--selected" onClick={() => controller.permission('settings')}>
              Open System Settings
            </button>
            <button type="button" className="vb-chip" onClick={() => controller.permission('mute')}>
              Don't remind me
            </button>
          </div>
        )}

        <div
          className={`vb-pill${layout.active ? ' vb-pill--active' : ''}${layout.lit ? ' vb-pill--lit' : ''}`}
          data-phase={bar.phase}
          onPointerDown={dragPress}
        >
          <button type="button" className="vb-main" aria-label={MAIN_AREA_NAME} onPointerDown={press('dictation')}>
            <span
              className={`vb-symbol vb-symbol--${layout.symbol}${layout.symbolQuiet ? ' vb-symbol--quiet' : ''}${
                layout.symbolPulse ? ' vb-symbol--pulse' : ''}`}
              aria-hidden={layout.symbol !== 'orb'}
            >
              {layout.symbol === 'orb' ? <Orb size={40} mood="thinking" /> : <SymbolIcon symbol={layout.symbol} />}
            </span>

            {layout.showNotice && bar.notice ? (
              <span className={`vb-notice vb-notice--${bar.notice.tone}`}>
                <span className="vb-notice__headline">{bar.notice.headline}</span>
                <span className="vb-notice__detail">{bar.notice.detail}</span>
              </span>
            ) : (
              <span className={`vb-wave vb-wave--${waveMotion}`} aria-hidden="true">
                {heights.map((height, i) => (
                  <span key={i} className="vb-wave__bar"
                    style={{ height: `${height}px`, animationDelay: waveMotion === 'live' ? undefined : `${i * WAVE_STAGGER_MS}ms` }} />
                ))}
              </span>
            )}
            {layout.intoFolder !== null && <span className="vb-into"><FolderIcon />{` Into ${layout.intoFolder}`}</span>}
            {layout.label !== null && <span className="vb-label">{layout.label}</span>}
          </button>

          {layout.cancel && (
            <button type="button" className="vb-round" aria-label="Cancel" title="Cancel (Esc)" onClick={() => controller.cancel()}>
              <CrossIcon />
            </button>
          )}
          {layout.finish && (
            <button type="button" className="vb-round vb-round--lilac" aria-label="Finish" onClick={() => controller.finish()}>
              <TickIcon />
            </button>
          )}
          {layout.undo && (
            <button type="button" className="vb-round" aria-label="Undo: take the note out again" title="Undo"
              onClick={() => controller.undo()}>
              <UndoIcon />
            </button>
          )}
          {layout.openFolder && (
            <button type="button" className="vb-round vb-round--lilac" aria-label="Open this folder in Kelvo Flow"
              title="Open folder" onClick={() => controller.openFolder()}>
              <OpenIcon />
            </button>
          )}
          {layout.folderButton && (
            <>
              <span className="vb-divider" aria-hidden="true" />
              <button type="button" className={`vb-round vb-folder${layout.folderButtonLit ? ' vb-folder--lit' : ''}`}
                aria-label="Smart Folder: hold or tap to file a spoken note" title="Folder note"
                onPointerDown={press('folder')}>
                <FolderIcon />
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}

function Chip({ label, selected, onClick }: { label: string; selected: boolean; onClick: () => void }) {
  return (
    <button type="button" role="radio" aria-checked={selected} className={`vb-chip${selected ? ' vb-chip--selected' : ''}`}
      onClick={onClick}>
      {label}
    </button>
  );
}

function Svg({ children }: { children: ReactNode }) {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

function SymbolIcon({ symbol }: { symbol: Exclude<BarSymbol, 'orb'> }) {
  switch (symbol) {
    case 'done':
      return <TickIcon />;
    case 'warning':
      return <Svg><path d="M12 3 2 21h20L12 3z" /><path d="M12 10v5M12 18h.01" /></Svg>;
    case 'error':
      return <Svg><circle cx="12" cy="12" r="9" /><path d="M12 7v6M12 16.5h.01" /></Svg>;
    default:
      return <Svg><rect x="9" y="3" width="6" height="11" rx="3" /><path d="M5 11a7 7 0 0 0 14 0M12 18v3" /></Svg>;
  }
}

const TickIcon = () => <Svg><path d="M5 12.5 10 17l9-10" /></Svg>;
const CrossIcon = () => <Svg><path d="M6 6l12 12M18 6 6 18" /></Svg>;
const UndoIcon = () => <Svg><path d="M9 14 4 9l5-5" /><path d="M4 9h10a6 6 0 0 1 0 12h-3" /></Svg>;
const OpenIcon = () => <Svg><path d="M14 4h6v6M20 4l-9 9" /><path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" /></Svg>;
const FolderIcon = () => <Svg><path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7z" /></Svg>;
