#!/usr/bin/env bash
# Builds the Debian package from a stripped Release build (the release
# preset, with Debian's hardening flags, into build-package/) and checks it
# with lintian: any error, or any warning not listed in
# packaging/lintian-accepted, fails.
#   --tree DIR  packages the build in DIR instead (built already, with
#               warnings as errors and Debian's flags, as scripts/test.sh
#               builds build-ci), so that the package is what the tests ran on
#   --install   then also installs it with dpkg -i, runs the installed
#               programs' --version, and removes it again with dpkg -r
#               (needs root or sudo; skipped when klaxor is installed already,
#               so that a package of yours is never replaced).
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

install=false
tree=""
while [ $# -gt 0 ]; do
  case $1 in
    --install) install=true ;;
    --tree) tree=${2:?--tree needs a folder}; shift ;;
    -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/deps.sh dpkg-dev file lintian appstream
dir=${tree:-build-package}

# Debian's own compiler and linker flags (hardening: stack protector,
# fortify, relro, now, PIE), as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
if [ -n "$tree" ]; then
  # A tree of another's making: only with the package's flags and no warning.
  cache=$tree/CMakeCache.txt
  if ! grep -qxF "CMAKE_CXX_FLAGS:STRING=$CXXFLAGS" "$cache" 2>/dev/null ||
     ! grep -qxF "CMAKE_EXE_LINKER_FLAGS:STRING=$LDFLAGS" "$cache" ||
     ! grep -qxF "CMAKE_MODULE_LINKER_FLAGS:STRING=$LDFLAGS" "$cache" ||
     ! grep -qx "KLAXOR_WERROR:BOOL=ON" "$cache"; then
    echo "package.sh: $tree is not built with Debian's flags and warnings as errors" >&2
    exit 1
  fi
  cmake --build "$tree" >/dev/null
else
  export CXXFLAGS LDFLAGS
  # The flags count only when the folder is configured afresh.
  rm -f "$dir/CMakeCache.txt"
  mkdir -p "$dir"
  if ! BUILD_DIR=$dir scripts/build.sh release > "$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log" >&2
    echo "package.sh: the Release build failed; see $dir/build.log" >&2
    exit 1
  fi
  if grep -q 'warning:' "$dir/build.log"; then
    grep 'warning:' "$dir/build.log" >&2
    echo "package.sh: the Release build has compiler warnings (see $dir/build.log)" >&2
    exit 1
  fi
fi

rm -f "$dir"/klaxor_*.deb
(cd "$dir" && cpack -G DEB > cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
deb=$(ls "$dir"/klaxor_*.deb)

appstreamcli validate --no-net "$dir/packaging/org.example.klaxor.metainfo.xml" >/dev/null

# lintian's tags that are warnings or errors, less the accepted ones.
accepted=$(awk '!/^#/ && NF { print $1 }' packaging/lintian-accepted | paste -sd, -)
lintian_args=(--fail-on none)
[ -n "$accepted" ] && lintian_args+=(--suppress-tags "$accepted")
report=$(lintian "${lintian_args[@]}" "$deb" 2>&1 | grep -v '^running with root privileges' || true)
echo "$report" | grep -v '^[WE]: ' | grep . || true
if echo "$report" | grep -q '^[WE]: '; then
  echo "$report" | grep '^[WE]: ' >&2
  echo "package.sh: lintian found the problems above in $deb" >&2
  exit 1
fi
echo "lintian: no errors or warnings in $deb"

# The catalogues go where the installed programs look for them.
contents=$(dpkg-deb -c "$deb")
for qm in klaxor_de.qm klaxor_fr.qm; do
  if ! grep -q "\./usr/share/klaxor/translations/$qm\$" <<<"$contents"; then
    echo "package.sh: $deb lacks usr/share/klaxor/translations/$qm" >&2
    exit 1
  fi
done

if $install; then
  if dpkg-query -W -f='${Status}' klaxor 2>/dev/null | grep -q "install ok installed"; then
    echo "package.sh: klaxor is installed on this machine already; not replacing it (install check skipped)"
  else
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo dpkg -i "$deb"
    trap '$sudo dpkg -r klaxor >/dev/null' EXIT
    version=$(dpkg-deb -f "$deb" Version)
    version=${version%-*}
    programs=(klaxor-modemsim)
    # The desktop program reads its command line once the service exists
    # (both came together); before that, --version would open its window.
    [ -x /usr/bin/klaxord ] && programs+=(klaxor klaxord)
    for program in "${programs[@]}"; do
      out=$(QT_QPA_PLATFORM=offscreen timeout 10 "/usr/bin/$program" --version)
      echo "$out"
      if [[ $out != *"$version"* ]]; then
        echo "package.sh: the installed $program --version does not say $version" >&2
        exit 1
      fi
    done
    # The installed service finds its catalogue.
    if [ -x /usr/bin/klaxord ]; then
      out=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=de_DE.UTF-8 /usr/bin/klaxord --help)
      if [[ $out != "Aufruf: klaxord"* ]]; then
        echo "package.sh: the installed klaxord --help is not German under LANG=de_DE.UTF-8" >&2
        exit 1
      fi
    fi
    trap - EXIT
    $sudo dpkg -r klaxor
    if [ -e /usr/bin/klaxor ] || [ -e /usr/lib/udev/rules.d/77-klaxor-voice-modems.rules ]; then
      echo "package.sh: dpkg -r left files behind" >&2
      exit 1
    fi
    echo "installed, ran, removed: $deb"
  fi
fi
echo "$deb"
