// Which folder chips the row shows: Auto is always first and is drawn by the view.
export interface ChipRow {
  folders: string[];
  // How many folders the "+N" chip stands for; 0 when there is none.
  more: number;
  // The expanded row ends with "Less".
  less: boolean;
}

export function folderChipRow(folders: string[], visible: number, chosen: string | null, expanded: boolean): ChipRow {
  // One extra chip is shown rather than a "+1" that would take the same room.
  if (folders.length <= visible + 1) return { folders, more: 0, less: false };
  if (expanded) return { folders, more: 0, less: true };
  const shown = folders.slice(0, visible);
  if (chosen !== null && folders.includes(chosen) && !shown.includes(chosen)) shown.push(chosen);
  return { folders: shown, more: folders.length - shown.length, less: false };
}
