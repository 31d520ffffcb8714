#!/usr/bin/env bash
# Source checks: every include runs down the floors (core at the bottom,
# app at the top), every source is formatted as .clang-format says, every
# text has its translations, and clang-tidy finds nothing in what changed.
# Exits non-zero and names each offender.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each part may include besides itself. Events sit beside the engine
# and never reach into it, nor it into them; the wiring connects
# them. The simulator belongs to the tools that drive it.
declare -A may=(
  [core]=""
  [modem]="core"
  [settings]="core modem"
  [lines]="core modem settings"
  [events]="core modem settings"
  # The engine sees the line interfaces alone: no modem, no line's folder.
  [engine]="core settings lines"
  [wiring]="core modem settings lines events engine"
  [ui]="core modem settings lines events engine wiring"
  [app]="core modem settings lines events engine wiring ui"
  # A plugin reads its interface's header and the floors below it, no more.
  [plugins/push]="core events"
  [plugins/mqtt]="core events"
  [plugins/phonenumber]="core engine"
  [plugins/sip]="core lines"
  [plugins/network]="core"
  [modemsim]="core"
  [screenshots]="core modem settings lines events engine wiring ui modemsim"
)

# The part a file of ours belongs to, from its path (empty for none).
part() {
  case $1 in
    src/plugins/*/*) local rest=${1#src/plugins/}; echo "plugins/${rest%%/*}" ;;
    src/*/*) local rest=${1#src/}; echo "${rest%%/*}" ;;
    tools/modemsim/*) echo modemsim ;;
    tools/screenshots/*) echo screenshots ;;
  esac
}

# The file an include names, as the compiler finds it: beside the includer
# first, then in the floors' folders (src, with the generated version
# header's template) and the simulator's. Empty if none of ours.
resolve() {
  local dir=$1 name=$2 found
  for found in "$dir/$name" "src/$name" "src/$name.in" "tools/modemsim/$name"; do
    if [ -f "$found" ]; then realpath -m --relative-to=. "${found%.in}"; return; fi
  done
}

status=0
while IFS= read -r file; do
  own=$(part "$file")
  [ -n "$own" ] || continue
  if [[ $own == plugins/* && ! -v may[$own] ]]; then
    echo "$file: the plugin ${own#plugins/} has no floors named in scripts/checks.sh" >&2
    status=1
    continue
  fi
  while IFS=: read -r line text; do
    # Quoted and angled alike: <engine/engine.h> is ours as much as "engine/engine.h".
    name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
    [[ $name == *.moc ]] && continue
    target=$(resolve "$(dirname "$file")" "$name")
    if [ -z "$target" ]; then
      # A quoted name that is none of ours could be anyone's: name it.
      [[ $text == *'"'* ]] && { echo "$file:$line: includes \"$name\", which is no file here" >&2; status=1; }
      continue
    fi
    to=$(part "$target")
    # Of lines, the engine may read the two interfaces (src/lines/*.h), not a line's folder.
    if [[ $own == engine && $target == src/lines/*/* ]]; then
      echo "$file:$line: includes $target, a line's own; the engine sees only src/lines/*.h" >&2
      status=1
      continue
    fi
    case " $own ${may[$own]} " in
      *" $to "*) ;;
      *) echo "$file:$line: includes $target, of ${to:-no part}, above or beside $own" >&2; status=1 ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" | sed 's/^\([0-9]*\):/\1:/' || true)
done < <(git ls-files --cached --others --exclude-standard src tools | grep -E '\.(h|cpp|in)$')

scripts/deps.sh clang-format
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file: not formatted as .clang-format says (clang-format -i $file)" >&2
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h')

# Every text in every catalogue: a new text comes with its translations.
scripts/check-translations.sh || status=1

# clang-tidy (.clang-tidy) on the program's sources changed since main, and
# on those beside a changed header; on all of them where there is no main
# to compare with (KLAXOR_TIDY_ALL=1 asks for all). It needs the compile
# commands and the moc's files: a tree of its own, build-tidy, configured
# for that and built no further.
scripts/deps.sh clang-tidy
base=""
if [ -z "${KLAXOR_TIDY_ALL:-}" ]; then
  base=$(git merge-base HEAD main 2>/dev/null || git merge-base HEAD origin/main 2>/dev/null || true)
fi
if [ -n "$base" ]; then
  changed=$({ git diff --name-only --diff-filter=d "$base" -- src tools; git ls-files --others --exclude-standard src tools; } |
    sed -E 's/\.h$/.cpp/' | sort -u)
else
  changed=$(git ls-files src tools)
fi
tidy=()
for file in $changed; do
  [[ $file == *.cpp && -f $file ]] && tidy+=("$file")
done
if [ ${#tidy[@]} -gt 0 ]; then
  cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKLAXOR_BENCH=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  autogen=$(ninja -C build-tidy -t targets all | sed -n 's/^\([A-Za-z0-9_-]*_autogen\):.*/\1/p' | sort -u)
  # shellcheck disable=SC2086
  ninja -C build-tidy $autogen >/dev/null
  echo "clang-tidy: ${#tidy[@]} files${base:+ changed since $(git rev-parse --short "$base")}"
  if ! printf '%s\n' "${tidy[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p build-tidy --quiet > build-tidy/tidy.log 2>&1; then
    grep -E "(error|warning):" build-tidy/tidy.log | sort -u >&2
    echo "clang-tidy found the above (.clang-tidy; see build-tidy/tidy.log)" >&2
    status=1
  fi
fi
exit $status
