#!/usr/bin/env bash
# The single-instance socket under load (many second launches at once), behind
# a client that sends nothing, with a stale socket file and with a socket file
# of another user, against the real application under Xvfb.
# SINGLE_INSTANCE_LAUNCHES sets the number of parallel launches (default 200);
# TOLVENAR_BINARY picks another build (no rebuild).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/under-xvfb.sh" single-instance-artifacts

timeout 900 node --test "$root/tests/faults/single_instance.test.mjs"
