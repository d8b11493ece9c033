#!/usr/bin/env bash
# The package a user installs: one version everywhere (the build, the Debian changelog's newest
# entry, the first AppStream release, the manual page, the About window), rising over the
# changelog's previous entry, the release this one upgrades; the desktop entry and the AppStream
# metainfo pass their standard validators (the metainfo pedantically, with a screenshot and the
# project's address), cpack builds zvelta_<version>_<arch>.deb with the right dependencies,
# lintian finds no error or warning in it even at the pedantic level, and dpkg installs it into
# a temporary root over a stand-in for the previous release, where every file lands in its
# place, the README and the upgrade note among them, the manual page reads without a groff
# warning, and the binary answers --version and --help without a display and without touching
# the store, and refuses an unknown option. apt-get, simulated over the previous release,
# upgrades it. The package depends on Qt's Russian catalogue, names the same addresses as the
# metainfo, the manual page and the About window, and its texts say what protects the keys and
# how to upgrade in the README's words (tests/packaged_texts.py). Every shell command of the
# README is tried (tests/readme_commands.sh).
# Usage: package_check.sh BUILD_DIR
set -euo pipefail

BUILD=$(cd "${1:?build directory}" && pwd)
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d /tmp/zvelta-package-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (scripts/install-deps.sh --test)" >&2; exit 1; }; }
for tool in desktop-file-validate appstreamcli cpack dpkg dpkg-deb dpkg-parsechangelog \
    dpkg-shlibdeps lintian man python3; do
    need "$tool"
done

version=$(sed -n 's/^#define ZVELTA_VERSION "\(.*\)"$/\1/p' "$BUILD/generated/Version.h")
[[ -n "$version" ]] || { echo "FAIL: no version in $BUILD/generated/Version.h" >&2; exit 1; }
arch=$(dpkg --print-architecture)
appstream_id=ru.orvandeks.zvelta

# One version: the changelog's newest entry is the version built, the previous entry is the
# release it upgrades and is lower, the AppStream releases list the two in the same order, and
# the About window shows the build's version.
changelog=$SOURCE/resources/debian/changelog
newest=$(dpkg-parsechangelog -l "$changelog" -S Version)
previous=$(dpkg-parsechangelog -l "$changelog" --offset 1 --count 1 -S Version)
[[ "$newest" == "$version" ]] ||
    fail "the changelog's newest entry is '$newest', not the version built, $version"
[[ -n "$previous" ]] && dpkg --compare-versions "$version" gt "$previous" ||
    fail "version $version does not rise over the previous release's, '$previous'"
releases=$(python3 -c 'import sys, xml.etree.ElementTree as E
print(" ".join(r.get("version") for r in E.parse(sys.argv[1]).getroot().iter("release")))' \
    "$SOURCE/resources/zvelta.metainfo.xml")
[[ "$releases" == "$version $previous"* ]] ||
    fail "the AppStream releases begin '$releases', not '$version $previous'"
grep -qF 'QStringLiteral("Звельта v") + QStringLiteral(ZVELTA_VERSION)' "$SOURCE/forms/Unit3.cpp" ||
    fail "the About window does not show the build's version"

# Validators: errors and warnings fail, hints and infos are shown only.
validate_desktop() {
    local report
    report=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate $1: $report"
    if grep -E ': (error|warning):' <<<"$report"; then
        fail "desktop-file-validate $1 has errors or warnings"
    fi
}
validate_metainfo() {
    local report
    report=$(appstreamcli validate --pedantic --no-net "$1" 2>&1) ||
        fail "appstreamcli validate --pedantic $1: $report"
    grep -q '<screenshot type="default">' "$1" || fail "$1 has no default screenshot"
    grep -q '<url type="homepage">https://' "$1" || fail "$1 names no homepage"
}
validate_desktop "$SOURCE/resources/zvelta.desktop"
validate_metainfo "$SOURCE/resources/zvelta.metainfo.xml"

# The package, built into a folder of its own so that the build tree's own packages stay.
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$WORK/out/zvelta_${version}_${arch}.deb
[[ -f "$deb" ]] || { ls "$WORK/out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }

# lintian, with pedantic tags and infos shown: an error or a warning fails.
lintian --pedantic --display-info "$deb" >"$WORK/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$WORK/lintian.log" >&2 || true
if grep -E '^[EW]: ' "$WORK/lintian.log"; then
    fail "lintian reports errors or warnings"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zvelta ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
depended=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for dependency in libc6 libstdc++6 libsqlite3-0 libqt6core6 libqt6gui6 libqt6widgets6 \
    fonts-liberation2 qt6-wayland qt6-translations-l10n; do
    grep -Fqx "$dependency" <<<"$depended" || fail "Depends lacks $dependency: $depends"
done

# The previous release, as a stand-in package: its name and version, and a binary that answers
# --version as that release did. A real build of it would take minutes; what an upgrade needs
# from it is what dpkg and apt know of it.
stand_in=$WORK/previous
mkdir -p "$stand_in/DEBIAN" "$stand_in/usr/bin"
printf '%s\n' "Package: zvelta" "Version: $previous" "Architecture: $arch" \
    "Maintainer: $(field Maintainer)" "Description: stand-in for zvelta $previous" \
    >"$stand_in/DEBIAN/control"
printf '#!/bin/sh\necho "zvelta %s"\n' "$previous" >"$stand_in/usr/bin/zvelta"
chmod 0755 "$stand_in/usr/bin/zvelta"
previous_deb=$WORK/zvelta_${previous}_${arch}.deb
dpkg-deb --root-owner-group -b "$stand_in" "$previous_deb" >/dev/null

# Installed by dpkg itself into an empty root, over the previous release: an own database, no
# maintainer scripts run against the machine, the dependencies (not present in that root)
# forced.
root=$WORK/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
in_root() { dpkg --root="$root" --force-depends --force-not-root --log=/dev/null "$@"; }
in_root -i "$previous_deb" >"$WORK/dpkg-previous.log" 2>&1 ||
    { cat "$WORK/dpkg-previous.log" >&2; fail "dpkg could not install the stand-in for $previous"; }
in_root -i "$deb" >"$WORK/dpkg.log" 2>&1 ||
    { cat "$WORK/dpkg.log" >&2; fail "dpkg could not install the package into $root"; }
grep -qF "Unpacking zvelta ($version) over ($previous)" "$WORK/dpkg.log" ||
    { cat "$WORK/dpkg.log" >&2; fail "dpkg did not install $version over $previous"; }
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' zvelta 2>/dev/null) == \
    "install ok installed $version" ]] ||
    fail "dpkg does not list zvelta $version as installed in the temporary root"

binary=$root/usr/bin/zvelta
desktop=$root/usr/share/applications/zvelta.desktop
icon=$root/usr/share/icons/hicolor/scalable/apps/zvelta.svg
metainfo=$root/usr/share/metainfo/$appstream_id.metainfo.xml
manual=$root/usr/share/man/man1/zvelta.1.gz
doc=$root/usr/share/doc/zvelta
[[ -x "$binary" ]] || fail "usr/bin/zvelta is missing or not executable"
for file in "$desktop" "$icon" "$metainfo" "$manual" "$doc/copyright" "$doc/changelog.gz" \
    "$doc/NEWS.Debian.gz" "$doc/README.md.gz"; do
    [[ -s "$file" ]] || fail "${file#"$root"/} is missing"
done
unexpected=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' |
    grep -Ev '^\./usr/(bin/zvelta|share/(applications/zvelta\.desktop|icons/hicolor/scalable/apps/zvelta\.svg|metainfo/'"$appstream_id"'\.metainfo\.xml|man/man1/zvelta\.1\.gz|doc/zvelta/(copyright|changelog\.gz|NEWS\.Debian\.gz|README\.md\.gz)))$' || true)
[[ -z "$unexpected" ]] || fail "unexpected files in the package: $unexpected"
if [[ -s "$doc/README.md.gz" ]]; then
    gzip -dc "$doc/README.md.gz" | cmp -s - "$SOURCE/README.md" ||
        fail "the packaged README is not the README of this tree"
fi

if [[ -s "$desktop" && -s "$metainfo" ]]; then
    validate_desktop "$desktop"
    validate_metainfo "$metainfo"
    # The entry, the icon, the binary and the metainfo name one another.
    grep -qx 'Exec=zvelta' "$desktop" || fail "the desktop entry does not run zvelta"
    grep -qx 'Icon=zvelta' "$desktop" || fail "the desktop entry does not name the zvelta icon"
    grep -qx 'Name=Звельта' "$desktop" || fail "the desktop entry's name is not Звельта"
    grep -qx 'Categories=Utility;Security;' "$desktop" || fail "desktop entry categories"
    grep -q "<id>$appstream_id</id>" "$metainfo" || fail "metainfo id is not $appstream_id"
    grep -q '<launchable type="desktop-id">zvelta.desktop</launchable>' "$metainfo" ||
        fail "metainfo does not launch zvelta.desktop"
fi

# The manual page: `man zvelta` finds it where dpkg put it, and groff reads it without a warning.
if [[ -s "$manual" ]]; then
    [[ $(MANPATH=$root/usr/share/man man -w zvelta 2>&1) == "$manual" ]] ||
        fail "man -w zvelta does not find $manual"
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "man --warnings on zvelta.1: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null)
    grep -q "Выбор списка сеансовых ключей" <<<"$text" || fail "the manual page lacks the picker's title"
    grep -q "^FIRST STEPS" <<<"$text" || fail "the manual page has no FIRST STEPS"
    for option in --help --version; do
        grep -q -- "$option" <<<"$text" || fail "the manual page does not list $option"
    done
    [[ $(gzip -dc "$manual" | sed -n 's/^\.TH [^ ]* [^ ]* "[^"]*" "zvelta \([^"]*\)".*/\1/p') == "$version" ]] ||
        fail "the manual page is not for version $version"
fi
# One set of addresses: the package's Homepage and Maintainer are the ones the metainfo, the
# manual page and the About window name.
homepage=$(field Homepage)
mail=$(field Maintainer | sed -n 's/.*<\(.*\)>.*/\1/p')
[[ "$homepage" == https://* && -n "$mail" ]] || fail "Homepage '$homepage', Maintainer '$(field Maintainer)'"
grep -qF "<url type=\"homepage\">$homepage</url>" "$SOURCE/resources/zvelta.metainfo.xml" ||
    fail "the metainfo's homepage is not $homepage"
grep -qF "<update_contact>$mail</update_contact>" "$SOURCE/resources/zvelta.metainfo.xml" ||
    fail "the metainfo's contact is not $mail"
grep -qF ".UR $homepage" "$SOURCE/docs/zvelta.1" || fail "the manual page does not name $homepage"
grep -qF ".MT $mail" "$SOURCE/docs/zvelta.1" || fail "the manual page does not name $mail"
grep -qF "\"$homepage\"" "$SOURCE/forms/Unit3.cpp" || fail "the About window does not open $homepage"
grep -qF "\"mailto:$mail\"" "$SOURCE/forms/Unit3.cpp" || fail "the About window does not mail $mail"
donation=$(sed -n 's|.*<url type="donation">\(.*\)</url>.*|\1|p' "$SOURCE/resources/zvelta.metainfo.xml")
[[ "$donation" == "$homepage"* ]] || fail "the metainfo's donation page '$donation' is not under $homepage"
grep -qF "\"$donation\"" "$SOURCE/forms/Unit3.cpp" || fail "the About window does not open $donation"
grep -qF ".UR ${donation//-/\\-}" "$SOURCE/docs/zvelta.1" || fail "the manual page does not name $donation"
grep -rEn 'example\.(org|com)' "$SOURCE/forms" "$SOURCE/docs/zvelta.1" "$SOURCE/resources" "$SOURCE/README.md" &&
    fail "placeholder addresses are left"

if [[ -s "$doc/copyright" ]]; then
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" || fail "the copyright file is not in the machine-readable format"
fi
if [[ -s "$doc/changelog.gz" ]]; then
    [[ $(gzip -dc "$doc/changelog.gz" | head -n1) == "zvelta ($version) "* ]] ||
        fail "the changelog's first entry is not for $version"
fi

# What the texts say: the protection statement and the upgrade note in the README's words.
if [[ -s "$doc/NEWS.Debian.gz" && -s "$manual" && -s "$metainfo" && -s "$desktop" ]]; then
    gzip -dc "$doc/NEWS.Debian.gz" >"$WORK/NEWS.Debian"
    dpkg-parsechangelog -l "$WORK/NEWS.Debian" -S Version >/dev/null ||
        fail "NEWS.Debian does not read as a Debian changelog"
    field Description >"$WORK/description"
    LC_ALL=C.UTF-8 MANWIDTH=10000 man -l "$manual" >"$WORK/manual.txt" 2>/dev/null
    python3 "$SOURCE/tests/packaged_texts.py" "$SOURCE/README.md" "$WORK/description" \
        "$WORK/manual.txt" "$metainfo" "$desktop" "$changelog" "$WORK/NEWS.Debian" ||
        fail "the packaged texts differ from the README"
fi

# --version, --help and --list-forms answer before anything else: no display needed, no store
# created.
if [[ -x "$binary" ]]; then
    data=$WORK/data
    run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= XDG_DATA_HOME="$data" "$binary" "$@"; }
    out=$(run --version) || fail "zvelta --version exited with $?"
    [[ "$out" == "zvelta $version" ]] || fail "zvelta --version printed '$out'"
    out=$(run --help) || fail "zvelta --help exited with $?"
    # In English, as the manual page it points to (which lists the same options:
    # tests/e2e/commandline.sh).
    [[ "$out" == "Usage: zvelta [--help | --version | --list-forms]"* ]] ||
        fail "zvelta --help printed '$out'"
    grep -q -- "--version" <<<"$out" && grep -q -- "-h, --help" <<<"$out" &&
        grep -q -- "--list-forms" <<<"$out" ||
        fail "zvelta --help does not list --help, --version and --list-forms: $out"
    out=$(run --list-forms) || fail "zvelta --list-forms without a store exited with $?"
    [[ -z "$out" ]] || fail "zvelta --list-forms without a store printed '$out'"
    status=0
    out=$(run --bogus 2>&1) || status=$?
    [[ $status == 2 && "$out" == "unknown option '--bogus'; try 'zvelta --help'" ]] ||
        fail "zvelta --bogus ended with $status: '$out'"
    [[ ! -e "$data" ]] || fail "--version, --help, --list-forms or --bogus created the store folder"
fi

# Every shell command of the README, tried in a scratch home.
bash "$SOURCE/tests/readme_commands.sh" "$SOURCE/README.md" "$deb" || fail "the README's commands"

# On a Debian system apt resolves the package's dependencies (a simulation: nothing changes),
# and `apt-get install ./zvelta_….deb` over the previous release upgrades it: apt reads a
# scratch copy of dpkg's status in which the stand-in's version is the one installed.
if command -v apt-get >/dev/null && [[ -r /etc/debian_version ]]; then
    apt-get install -s -q "$deb" >"$WORK/apt.log" 2>&1 && grep -q '^Inst zvelta ' "$WORK/apt.log" ||
        { cat "$WORK/apt.log" >&2; fail "apt-get cannot install the package (simulated)"; }
    status=$WORK/status
    awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: zvelta\n/' /var/lib/dpkg/status >"$status"
    { dpkg-deb -f "$previous_deb"; echo "Status: install ok installed"; } >>"$status"
    apt-get install -s -q -o Dir::State::status="$status" "$deb" >"$WORK/apt-upgrade.log" 2>&1 &&
        grep -qF "Inst zvelta [$previous] ($version " "$WORK/apt-upgrade.log" &&
        grep -q '^1 upgraded, ' "$WORK/apt-upgrade.log" ||
        { cat "$WORK/apt-upgrade.log" >&2; fail "apt-get does not upgrade $previous to $version (simulated)"; }
fi

if ((failures)); then
    echo "package_check: $failures failure(s)" >&2
    exit 1
fi
echo "package_check: ok ($(basename "$deb"))"
