# Sourced by the notes benchmarks that measure beside the bare-editor anchor,
# with $root set: builds the application, the command tool, the parts tool,
# the bare window and the anchor page, unless TOLVENAR_BINARY names an
# application (the tools are then looked for beside it).
if [[ -z "${TOLVENAR_BINARY:-}" ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVENAR_BENCH=ON >/dev/null
    cmake --build "$root/build" -j 4 --target tolvenar tolvenar-cmd bench-space-parts bench-bare-window
    export TOLVENAR_BINARY="$root/build/tolvenar"
fi
build=$(cd "$(dirname "$TOLVENAR_BINARY")" && pwd)
bash "$root/scripts/setup.sh"
(cd "$root/interface" && ANCHOR_OUT="$build/bench-notes-anchor" npx vite build --config ../bench/notes/anchor/vite.config.mjs)
