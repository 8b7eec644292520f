// Turns the bytes of an imported text file into text. Files come from anywhere: saved by a
// text editor (UTF-8, maybe with a byte-order mark), by Windows tools (UTF-16 with a mark) or
// by a spreadsheet in the Windows code page, where "é" is one byte that is not valid UTF-8.

const UTF8_MARK = [0xef, 0xbb, 0xbf];
const UTF16LE_MARK = [0xff, 0xfe];
const UTF16BE_MARK = [0xfe, 0xff];

function startsWith(bytes: Uint8Array, mark: readonly number[]): boolean {
  return bytes.length >= mark.length && mark.every((b, i) => bytes[i] === b);
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned bytes keep their
// C1 code points, as browsers decode them. Done here because not every engine's decoder
// knows the difference (some read the label as Latin-1 and lose "€", "“" and "”").
const CP1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

function decodeWindows1252(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i += 4096) {
    const codes = Array.from(bytes.subarray(i, i + 4096), (b) => (b >= 0x80 && b < 0xa0 ? CP1252_HIGH[b - 0x80] : b));
    out += String.fromCharCode(...codes);
  }
  return out;
}

// ignoreBOM: the marks are taken off here, so the decoder must not eat a second one.
function decodeAs(label: string, bytes: Uint8Array): string | null {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
}

// Null when the bytes are not text in the encoding their mark names (a broken UTF-16 file).
export function decodeImportBytes(bytes: Uint8Array): string | null {
  let text: string | null;
  if (startsWith(bytes, UTF8_MARK)) text = decodeAs('utf-8', bytes.subarray(3));
  else if (startsWith(bytes, UTF16LE_MARK)) text = decodeAs('utf-16le', bytes.subarray(2));
  else if (startsWith(bytes, UTF16BE_MARK)) text = decodeAs('utf-16be', bytes.subarray(2));
  else text = decodeAs('utf-8', bytes) ?? decodeWindows1252(bytes);
  if (text === null) return null;
  return text.startsWith('\uFEFF') ? text.slice(1) : text;
}

// Lines of a decoded file, whatever the line ends (Windows, Unix, old Mac).
export function splitLines(text: string): string[] {
  return text.split(/\r\n|\n|\r/u);
}
