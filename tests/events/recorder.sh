#!/bin/sh
# Stands in for a user's event command. It records what it was given in a
# folder of its own under $1 (env: its environment, args: its arguments,
# NUL-separated), renamed to *.run once complete, then does what $2 says:
#   exit N   ends with status N
#   print F  prints file F, then a line on standard error
#   wait F   ends once file F exists
#   hang F   starts a sleep of its own, writes its pid to F, waits for it
# and, where it ends by itself, leaves a file "ended" in its folder.
dir=$1
run=$(mktemp -d "$dir/XXXXXX") || exit 99
env -0 > "$run/env"
printf '%s\0' "$@" > "$run/args"
mv "$run" "$run.run"
run=$run.run

status=0
case $2 in
exit) status=$3 ;;
print)
    cat "$3"
    echo "to standard error" >&2 ;;
wait) while [ ! -e "$3" ]; do sleep 0.02; done ;;
hang)
    sleep 600 &
    echo $! > "$3.part" && mv "$3.part" "$3"
    wait ;;
esac
: > "$run/ended"
exit "$status"
