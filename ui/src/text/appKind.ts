// The kind of application a dictation goes into, sent with polish requests.

// What the page reads of the focused field's answer.
export interface FieldContext {
  found: boolean;
  before_text: string;
  next_char: string;
  hint: string;
  single_line: boolean;
  secure: boolean;
  search: boolean;
  no_text_box: boolean;
}

export type AppKind = 'email' | 'chat' | 'code' | 'notes' | 'browser' | 'search' | 'other' | 'email subject';

const KINDS: Array<[AppKind, string[]]> = [
  ['email', ['com.apple.mail', 'com.microsoft.Outlook', 'com.readdle.smartemail-Mac', 'com.superhuman.electron',
    'com.mimestream.Mimestream', 'it.bloop.airmail2']],
  ['chat', ['com.tinyspeck.slackmacgap', 'net.whatsapp.WhatsApp', 'desktop.WhatsApp', 'com.apple.MobileSMS',
    'ru.keepcoder.Telegram', 'org.telegram.desktop', 'com.hnc.Discord', 'org.whispersystems.signal-desktop',
    'com.microsoft.teams2', 'com.microsoft.teams', 'com.facebook.archon', 'us.zoom.xos']],
  ['code', ['com.apple.dt.Xcode', 'com.microsoft.VSCode', 'com.todesktop.230313mzl4w4u92', 'com.exafunction.windsurf',
    'com.google.antigravity-ide', 'dev.zed.Zed', 'com.sublimetext.4', 'com.apple.Terminal', 'com.googlecode.iterm2',
    'dev.warp.Warp-Stable', 'com.github.GitHubClient']],
  ['notes', ['com.apple.Notes', 'notion.id', 'md.obsidian', 'net.shinyfrog.bear', 'com.lukilabs.lukiapp',
    'com.apple.iWork.Pages', 'com.microsoft.Word', 'com.microsoft.onenote.mac', 'com.evernote.Evernote',
    'com.apple.TextEdit', 'com.tessaro.kelvoflow']],
  ['browser', ['com.apple.Safari', 'com.google.Chrome', 'company.thebrowser.Browser', 'org.mozilla.firefox',
    'com.microsoft.edgemac', 'com.brave.Browser', 'com.operasoftware.Opera']],
  ['search', ['com.raycast.macos', 'com.runningwithcrayons.Alfred']],
];

const BY_BUNDLE = new Map<string, AppKind>(KINDS.flatMap(([kind, ids]) => ids.map((id) => [id, kind] as [string, AppKind])));

export function kindOfBundle(bundleId: string): AppKind {
  if (bundleId.startsWith('com.jetbrains.')) return 'code';
  return BY_BUNDLE.get(bundleId) ?? 'other';
}

const SUBJECT_HINT = /subject|konu/iu;
const ADDRESS_HINT = /address|search|adres|ara/iu;

export function appKind(bundleId: string, field: FieldContext | null): AppKind {
  const kind = kindOfBundle(bundleId);
  if (!field || !field.found) return kind;
  if (field.search) return 'search';
  if (kind === 'email' && field.single_line && SUBJECT_HINT.test(field.hint)) return 'email subject';
  if (kind === 'browser' && field.single_line && ADDRESS_HINT.test(field.hint)) return 'search';
  return kind;
}
