export function AccountSection(_props: { app: unknown }) { return null; }
