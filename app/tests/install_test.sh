#!/usr/bin/env bash
# install_test.sh BUILD_DIR WORK_DIR APP_ID
# Installs the build into a temporary prefix, checks its files, validates the desktop entry and the
# metainfo, and starts the installed program on a fresh HOME: the database, the settings and the
# logs must appear in the user's folders and nothing may change under the prefix.
set -euo pipefail
build=$1 work=$2 id=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
home=$work/home
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

expected="bin/ostprice
libexec/ostprice/ostprice-metafile-reader
libexec/ostprice/ostprice-xls-reader
share/applications/$id.desktop
share/doc/ostprice/changelog.gz
share/doc/ostprice/copyright
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/metainfo/$id.metainfo.xml"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
[ -x "$prefix/bin/ostprice" ] && [ -x "$prefix/libexec/ostprice/ostprice-xls-reader" ] \
    && [ -x "$prefix/libexec/ostprice/ostprice-metafile-reader" ] || fail "programs not executable"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx "Exec=ostprice" "$prefix/share/applications/$id.desktop" || fail "Exec is not the bare program"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "Icon is not the installed one"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"

# Every file and folder under the prefix with its size and time, before and after the start.
snapshot() { (cd "$prefix" && find . -printf '%p %y %s %T@\n' | LC_ALL=C sort); }
before=$(snapshot)
mkdir -p "$home"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u OST_XLS_READER -u OST_METAFILE_READER \
    HOME="$home" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/ostprice" /AUTO /EXIT /USER admin /PASSWORD admin >"$work/run.log" 2>&1 \
    || { cat "$work/run.log" >&2; fail "the installed program did not end well"; }
after=$(snapshot)
[ "$before" = "$after" ] || fail "the program wrote under the prefix:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"

[ -s "$home/.local/share/Kimbra/OstPrice/ostprice.fdb" ] || fail "no database in the per-user data folder"
[ -s "$home/.config/Kimbra/OstPrice/ostprice.ini" ] || fail "no settings in the per-user configuration folder"
ls "$home/.local/state/Kimbra/OstPrice/logs/"StartExit* >/dev/null 2>&1 || fail "no StartExit log in the per-user state folder"
echo "installed files, desktop entry, metainfo and the first start: fine"
