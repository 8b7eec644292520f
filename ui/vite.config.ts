import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  // Relative asset paths: the desktop app serves the page from kelvo://app/,
  // the browser mode from the server root.
  base: './',
  plugins: [react()],
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true },
  test: { include: ['src/**/*.test.ts'], environment: 'node', restoreMocks: true, setupFiles: ['src/testing/runtime.ts'] },
});
