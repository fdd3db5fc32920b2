#!/usr/bin/env bash
# Builds the native unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build tree of their own and runs them. Any report fails the stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/setup.sh"

build=${SANITIZE_BUILD:-$root/build/asan}
# GCC's flow analysis gives false "may be used uninitialized" warnings inside
# the standard library once the sanitizers instrument it (std::regex, say);
# with warnings as errors that would stop the build, so that one is off here.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized -DTOLVENAR_SANITIZE=ON -DTOLVENAR_APP=OFF -DTOLVENAR_BENCH=OFF -DTOLVENAR_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

source "$root/tests/stages/lib/leak-probe.sh"
# halt_on_error turns the first report into a failing test.
export ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
if [[ -z "$(ctest -N | sed -n 's/^Total Tests: //p' | grep -v '^0$')" ]]; then
    echo "sanitizer build: no native tests registered yet"
    exit 0
fi
ctest --output-on-failure -j "$(nproc)"
echo "sanitizer run clean"
