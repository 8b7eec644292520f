// Starts the application in simulation + browser mode and talks to its /sim control.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
const PAGE_LINE = /^Kelvo Flow page: (http:\/\/127\.0\.0\.1:\d+\/)#token=(\S+)$/;
const START_TIMEOUT_MS = 30000;

export function appBinary() {
  return process.env.KELVO_FLOW_BIN || join(repoRoot, 'build', 'kelvo-flow');
}

// `env` adds to the environment of the application (for example its own HOME).
export async function startApp({ env } = {}) {
  const binary = appBinary();
  if (!existsSync(binary)) {
    throw new Error(`no application binary at ${binary}: build it first or set KELVO_FLOW_BIN`);
  }
  const workDir = mkdtempSync(join(tmpdir(), 'kelvo-e2e-'));
  const logFile = join(workDir, 'kelvo-flow.log');
  const child = spawn(binary, ['--sim', '--serve', '--port', '0', '--log', logFile], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
  // Never leave the app running behind a crashed test process.
  const killOnExit = () => child.kill('SIGKILL');
  process.on('exit', killOnExit);

  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => {
    stderr = (stderr + text).slice(-4000);
  });

  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const address = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`${binary} printed no page address within ${START_TIMEOUT_MS} ms\n${stderr}`)), START_TIMEOUT_MS);
    lines.on('line', (line) => {
      const match = PAGE_LINE.exec(line.trim());
      if (!match) return;
      clearTimeout(timer);
      resolve({ baseUrl: match[1], token: match[2] });
    });
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${binary}: ${error.message}`));
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`${binary} exited (code ${code}, signal ${signal}) before printing its address\n${stderr}`));
    });
  });

  async function sim(request) {
    const response = await fetch(new URL('sim', address.baseUrl), {
      method: 'POST',
      headers: { Authorization: `Bearer ${address.token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(request),
    });
    const reply = await response.json();
    if (!response.ok || 'err' in reply) {
      throw new Error(`/sim ${request.op} failed: HTTP ${response.status} ${JSON.stringify(reply)}`);
    }
    return reply.ok;
  }

  async function stop() {
    process.off('exit', killOnExit);
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(workDir, { recursive: true, force: true });
  }

  return {
    ...address,
    logFile,
    sim,
    stop,
    // The page address as the app prints it, optionally for another window.
    pageUrl: (window) => `${address.baseUrl}${window ? `?window=${window}` : ''}#token=${address.token}`,
  };
}
