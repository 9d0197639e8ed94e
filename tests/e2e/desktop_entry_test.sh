#!/usr/bin/env bash
# The launcher: valid for desktop-file-validate (no error, no warning), opens the one file it is
# given, and declares the MIME type the desktop's own database gives each extension the program
# reads, so that "Open with" lists it for every such file.
# usage: desktop_entry_test.sh FILE.desktop
set -euo pipefail
entry=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
grep -E ': (error|warning):' <<<"$report" && fail "desktop-file-validate complains"

key() { sed -n "s/^$1=//p" "$entry"; }
[[ "$(key Exec)" =~ ^ovrix-logo-converter\ %f$ ]] || fail "Exec is '$(key Exec)', not 'ovrix-logo-converter %f'"

declared=";$(key MimeType)"
for ext in bmp jpg jpeg ico wmf emf; do
    type=$(sed -n "s/^[0-9]*:\([^:]*\):\*\.$ext$/\1/p" /usr/share/mime/globs2 | head -n 1)
    [ -n "$type" ] || { fail "the MIME database knows no type for .$ext"; continue; }
    [[ $declared == *";$type;"* ]] || fail ".$ext is $type, which MimeType does not declare"
done
[ $failed -eq 0 ] && echo "desktop entry: valid, opens %f, declares the types of bmp jpg jpeg ico wmf emf"
exit $failed
