# Sourced by the sanitizer and fuzz stages; sets $leaks to 1 when
# LeakSanitizer can run here. Leak checking stops the world with ptrace; where
# the machine forbids that (some containers) every run would die of it, so it
# is left out there.
leaks=1
probe=$(mktemp -d)
printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
if ! cc -fsanitize=address "$probe/probe.c" -o "$probe/probe" 2>/dev/null ||
    ! ASAN_OPTIONS=detect_leaks=1 "$probe/probe" >/dev/null 2>&1; then
    echo "note: LeakSanitizer cannot run on this machine; leak checking is off"
    leaks=0
fi
rm -rf "$probe"
