#!/usr/bin/env bash
# Source checks that need no build: every include runs down the floors
# (core at the bottom, app at the top), and every source is formatted as
# .clang-format says, and every text has its translations. Exits non-zero
# and names each offender.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder may include besides itself. Events sit beside the engine
# and never reach into it; the engine's wiring connects them.
declare -A may=(
  [src/core]=""
  [src/modem]="core"
  [src/settings]="core modem"
  [src/events]="core modem settings"
  [src/engine]="core modem settings events"
  [src/ui]="core modem settings events engine"
  [src/app]="core modem settings events engine ui"
  [tools/modemsim]="core"
)
status=0
for folder in "${!may[@]}"; do
  [ -d "$folder" ] || continue
  own=${folder#src/}
  while IFS=: read -r file line text; do
    target=$(sed 's/.*#include "\([^/"]*\)\/.*/\1/' <<<"$text")
    case " $own ${may[$folder]} modemsim " in
      *" $target "*) ;;
      *) echo "$file:$line: includes $target/, above or beside $own/" >&2; status=1 ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' --include='*.in' '^#include "[^"/]*/' "$folder" || true)
done

scripts/deps.sh clang-format
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file: not formatted as .clang-format says (clang-format -i $file)" >&2
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h')

# Every text in every catalogue. Reported only while texts are still coming in.
scripts/check-translations.sh --report || status=1
exit $status
