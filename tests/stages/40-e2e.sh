#!/usr/bin/env bash
# End-to-end tests: the real application window under Xvfb, driven through
# WebKitWebDriver, one test file after another (tests/e2e/*.test.mjs).
# TOLVENAR_BINARY picks another build of the application (default build/tolvenar).
# Arguments name test files to run instead of all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/under-xvfb.sh" e2e-artifacts

failed=()
files=("$@")
((${#files[@]})) || files=("$root"/tests/e2e/*.test.mjs)
for file in "${files[@]}"; do
    [[ -e "$file" ]] || continue
    echo "-- $(basename "$file")"
    if ! timeout 600 node --test "$file"; then
        failed+=("$(basename "$file")")
    fi
done
if ((${#failed[@]})); then
    echo "end-to-end failures in: ${failed[*]} (artifacts in $TOLVENAR_E2E_ARTIFACTS)" >&2
    exit 1
fi
echo "end-to-end tests passed"
