// The sign-in form's rules: what the code field keeps and when each button may be pressed.
export const CODE_LENGTH = 6;

// Digits only, at most six: "12 34a56" becomes "123456".
export function cleanCode(typed: string): string {
  return typed.replace(/[^0-9]/g, '').slice(0, CODE_LENGTH);
}

export function canSendCode(email: string, busy: boolean): boolean {
  return !busy && email.trim() !== '';
}

export function canVerify(code: string, busy: boolean): boolean {
  return !busy && /^[0-9]{6}$/.test(code);
}

// The names typed in "Your name" differ from the stored ones once trimmed.
export function namesChanged(typed: { firstName: string; lastName: string }, stored: { firstName: string; lastName: string }): boolean {
  return typed.firstName.trim() !== stored.firstName || typed.lastName.trim() !== stored.lastName;
}
