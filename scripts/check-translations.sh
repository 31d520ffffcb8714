#!/usr/bin/env bash
# Every text of the programs has its translation in every catalogue: lupdate
# reads the tree into copies of translations/*.ts, and each text it finds
# without a translation, or with one whose placeholders (%1, %2, ...) differ
# from the English, is named. Exits non-zero on any, unless --report is
# given. Usage: scripts/check-translations.sh [--report]
set -euo pipefail
cd "$(dirname "$0")/.."
report=false
[ "${1:-}" = --report ] && report=true
scripts/deps.sh >/dev/null
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/klaxor-tr.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cp translations/*.ts "$tmp/"
"$lupdate" src -extensions cpp,h -no-obsolete -locations none -silent -ts "$tmp"/*.ts 2>&1 |
  grep -v "^Scanning directory" |
  grep -v "lacks Q_OBJECT macro" >&2 || true
status=0
python3 - "$tmp"/*.ts <<'PY' || status=1
import re, sys
import xml.etree.ElementTree as ET
bad = 0
for path in sys.argv[1:]:
    name = path.rsplit('/', 1)[-1]
    for context in ET.parse(path).getroot():
        ctx = context.findtext('name')
        for m in context.findall('message'):
            src = m.findtext('source')
            tr = m.find('translation')
            forms = [f.text or '' for f in tr.findall('numerusform')] if m.get('numerus') == 'yes' else [tr.text or '']
            if tr.get('type') in ('unfinished', 'vanished', 'obsolete') or not all(forms):
                print(f'{name}: {ctx}: no translation for {src!r}'); bad += 1
                continue
            want = sorted(set(re.findall(r'%\d', src)))
            for f in forms:
                if sorted(set(re.findall(r'%\d', f))) != want:
                    print(f'{name}: {ctx}: {f!r} has other placeholders than {src!r}'); bad += 1
sys.exit(1 if bad else 0)
PY
if [ $status -ne 0 ]; then
  echo "Translate these in translations/*.ts (lupdate: cmake --build build --target update_translations)." >&2
  $report && { echo "(reported only)" >&2; exit 0; }
fi
exit $status
