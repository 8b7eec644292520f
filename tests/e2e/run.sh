#!/usr/bin/env bash
# End-to-end tests: the page in Chromium against build/kelvo-flow (or $KELVO_FLOW_BIN).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$repo"

if [ ! -d ui/node_modules/playwright-core ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi

if [ ! -x /usr/bin/chromium ] && [ -z "${KELVO_E2E_CHROMIUM:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium
  else
    echo "run.sh: /usr/bin/chromium is missing; install it with: apt-get install -y chromium" >&2
    exit 1
  fi
fi

exec node --test tests/e2e/
