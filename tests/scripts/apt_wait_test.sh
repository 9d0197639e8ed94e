#!/usr/bin/env bash
# scripts/apt-wait: while another process holds a lock, wait_for_apt says so once and waits; once the
# lock is free it goes on; with no lock held it says nothing. The locks are files of this test's own
# (OVRIX_APT_LOCKS), never apt's: nothing here touches the real package manager.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
holder=
waiter=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; [ -n "$waiter" ] && kill "$waiter" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

touch "$work/lock-frontend" "$work/lock"
export OVRIX_APT_LOCKS="$work/lock-frontend $work/lock"
sudo=""
. "$here/scripts/apt-wait"

# Free: at once, without a word.
wait_for_apt 2>"$work/err"
[ ! -s "$work/err" ] || fail "said \"$(cat "$work/err")\" with no lock held"

# Held open by another process, as apt holds its lock, until told to let go.
(exec 9>"$work/lock"; while [ ! -e "$work/release" ]; do sleep 0.1; done) &
holder=$!
for _ in $(seq 100); do apt_lock_held && break; sleep 0.1; done
apt_lock_held || fail "the held lock is not seen"

wait_for_apt 2>"$work/err" &
waiter=$!
sleep 2
kill -0 "$waiter" 2>/dev/null || fail "did not wait for the lock"
[ "$(cat "$work/err")" = "Waiting for another package manager to finish..." ] ||
    fail "said \"$(cat "$work/err")\" while waiting"

touch "$work/release"
wait "$holder"
holder=
# Safety net only: it goes on within a second or two of the lock's release.
for _ in $(seq 300); do kill -0 "$waiter" 2>/dev/null || break; sleep 0.1; done
kill -0 "$waiter" 2>/dev/null && fail "still waiting after the lock was released"
wait "$waiter" || fail "wait_for_apt failed"
waiter=
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "said more than once: $(cat "$work/err")"
echo "ok"
