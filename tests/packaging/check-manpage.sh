#!/usr/bin/env bash
# A manual page must format with no message from groff, as lintian formats it.
set -uo pipefail
command -v man >/dev/null || { echo "man is not installed"; exit 77; }
messages=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
status=$?
[ -z "$messages" ] && [ $status -eq 0 ] && exit 0
echo "$1: man exited $status" >&2
echo "$messages" >&2
exit 1
