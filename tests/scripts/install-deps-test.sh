#!/usr/bin/env bash
# scripts/install-deps on a machine where another package operation is under way: a package left
# "triggers-pending" by an earlier install counts as installed, a missing one is installed only
# once the package manager's lock is free (held here by another process with a real fcntl lock,
# the kind dpkg and apt take), and a lock that stays held past the limit ends the script with a
# message instead of an apt error. apt-get and dpkg-query are fakes that record what they were
# asked; nothing is installed.
set -euo pipefail
script=$1

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps-test: needs root (as on CI): without it the script goes through sudo, past the fakes"
    exit 77
fi

work=$(mktemp -d)
holder=""
script_pid=""
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
    [ -n "$script_pid" ] && kill "$script_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
name=${!#}
case "$name" in
    pkg-configured) printf 'install ok installed' ;;
    pkg-triggers) printf 'install ok triggers-pending' ;;
    pkg-removed) printf 'deinstall ok config-files' ;;
    *) echo "dpkg-query: no packages found matching $name" >&2; exit 1 ;;
esac
FAKE
cat >"$work/bin/apt-get" <<FAKE
#!/usr/bin/env bash
# Records its arguments and whether the lock was free when it ran.
state=\$(python3 -c '
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR)
try:
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    print("free")
except OSError:
    print("held")
' "$work/lock")
echo "\$state \$*" >>"$work/apt.log"
FAKE
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
: >"$work/lock"

# Holds the lock until release_lock, saying when it has it. Nothing here depends on how fast the
# machine is: the holder lets go only when told.
hold_lock() {
    rm -f "$work/ready" "$work/release"
    python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while not os.path.exists(sys.argv[3]):
    time.sleep(0.05)
' "$work/lock" "$work/ready" "$work/release" &
    holder=$!
    for _ in $(seq 1 1200); do [ -e "$work/ready" ] && return; sleep 0.05; done
    echo "install-deps-test: the lock holder did not start" >&2
    exit 1
}
release_lock() {
    : >"$work/release"
    wait "$holder" 2>/dev/null || true
    holder=""
}

# Runs the script in the background with the given packages and lock limit; answers at once.
start() {
    rm -f "$work/apt.log" "$work/out"
    PATH="$work/bin:$PATH" CORVANE_DEPS_PACKAGES="$1" CORVANE_DPKG_LOCKS="$work/lock" \
        CORVANE_DPKG_LOCK_WAIT="$2" "$script" >"$work/out" 2>&1 &
    script_pid=$!
}
finish() {
    set +e
    wait "$script_pid"
    status=$?
    set -e
}
# Waits until the script says it is waiting for the lock, or has ended.
until_waiting_or_ended() {
    while kill -0 "$script_pid" 2>/dev/null; do
        grep -q "waiting for it to end" "$work/out" 2>/dev/null && return
        sleep 0.05
    done
}

failures=0
fail() {
    echo "install-deps-test: $1" >&2
    sed 's/^/    /' "$work/out" >&2
    [ -e "$work/apt.log" ] && sed 's/^/    apt-get: /' "$work/apt.log" >&2
    failures=$((failures + 1))
}

# 1. Everything's files are there (one with its triggers pending): nothing to do, lock or not.
hold_lock
start "pkg-configured pkg-triggers" 5
finish
release_lock
[ "$status" -eq 0 ] || fail "present packages: exit $status"
[ ! -e "$work/apt.log" ] || fail "present packages: apt-get ran"

# 2. A missing package while another operation holds the lock: the script says it waits, and
#    installs just what is missing once the lock is let go.
hold_lock
start "pkg-configured pkg-triggers pkg-removed pkg-absent" 600
until_waiting_or_ended
release_lock
finish
[ "$status" -eq 0 ] || fail "held lock: exit $status"
grep -q "waiting for it to end" "$work/out" || fail "held lock: no word about waiting"
grep -q "^held" "$work/apt.log" 2>/dev/null && fail "held lock: apt-get ran while the lock was held"
grep -q "^free .*install .*pkg-removed pkg-absent$" "$work/apt.log" 2>/dev/null ||
    fail "held lock: apt-get did not install exactly the missing packages"

# 3. A lock held past the limit: a plain message and status 100, apt-get never started.
hold_lock
start "pkg-absent" 2
finish
release_lock
[ "$status" -eq 100 ] || fail "lock past the limit: exit $status, not 100"
grep -q "still busy" "$work/out" || fail "lock past the limit: no message"
[ ! -e "$work/apt.log" ] || fail "lock past the limit: apt-get ran"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "install-deps-test: all cases passed"
