#!/usr/bin/env bash
# Runs the interface's behaviour tests (Vitest, fake bridge, jsdom) and checks
# that the interface still type-checks. Needs only the lockfile's packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/setup.sh"
cd "$root/interface"
npx --no-install tsc --noEmit
npx --no-install vitest run
