#!/usr/bin/env bash
# Every shell command of the README (its ```sh blocks), tried in a scratch home. Each command
# must match one of the rules below, so that a command added to the README is either run here
# or its rule says why it is not:
# - the commands on the user's files (backing up) run as written, in the scratch home;
# - the build's configuration runs into a scratch build folder, the package's installation as
#   an apt-get simulation of the package just built, put where the README says cpack writes it;
# - the scripts that install packages, build everything, start the program or run the whole
#   suite (start.sh, test.sh, install-deps.sh, bench.sh), the Release build itself and the
#   CopyQ command (which needs a running CopyQ) are checked, not run: the script is there,
#   executable and reads as shell; the command line reads as shell.
# The README's table of Debian packages the build and the package need is the list
# scripts/install-deps.sh installs (its --list), no more and no fewer.
# Usage: readme_commands.sh README DEB (the .deb the package check built)
set -euo pipefail

README=$(realpath "${1:?README.md}")
DEB=$(realpath "${2:?the built .deb}")
SOURCE=$(dirname "$README")
SCRATCH=$(mktemp -d /tmp/zvelta-readme-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT
mkdir -p "$SCRATCH/home" "$SCRATCH/work"

failures=0
fail() {
    echo "FAIL: README command: $*" >&2
    failures=$((failures + 1))
}

# The commands of the ```sh blocks, NUL-separated: continued lines joined, comments dropped.
extract() {
    python3 - "$README" <<'EOF'
import re, shlex, sys
text = open(sys.argv[1], encoding="utf-8").read()
for block in re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M):
    command = ""
    for line in block.splitlines():
        command += line + "\n"
        try:
            # Complete once the quotes close and no backslash continues it.
            shlex.split(command.replace("\\\n", " "), comments=True)
        except ValueError:
            continue
        if command.rstrip().endswith("\\"):
            continue
        words = shlex.split(command.replace("\\\n", " "), comments=True)
        if words:
            # Comments go; the command is kept as written otherwise.
            kept = re.sub(r"(?m)\s+#[^'\"]*$", "", command.replace("\\\n", " ")).strip()
            sys.stdout.write(kept + "\0")
        command = ""
EOF
}

# A script the README names, checked instead of run.
check_script() {
    local script=$SOURCE/$1
    [[ -x "$script" ]] || { fail "$1 is missing or not executable"; return; }
    bash -n "$script" || fail "$1 does not read as shell"
}

readme_home=$SCRATCH/home
in_home() { (cd "$SCRATCH/work" && env -u XDG_DATA_HOME HOME="$readme_home" bash -euo pipefail -c "$1"); }

ran=0
checked=0
while IFS= read -r -d '' command; do
    bash -n <<<"$command" || fail "does not read as shell: $command"
    case "$command" in
    "install "*" ~/.local/share/orvandeks/store.sqlite3 ~/backup/"*)
        # A store where the program keeps it; the backup folder not there yet.
        store=$readme_home/.local/share/orvandeks/store.sqlite3
        mkdir -p -m 0700 "$(dirname "$store")"
        head -c 4096 /dev/urandom >"$store"
        chmod 0600 "$store"
        rm -rf "$readme_home/backup"
        in_home "$command" || fail "failed: $command"
        copy=$(in_home 'echo '"${command##* }")
        [[ -f "$copy" ]] && cmp -s "$store" "$copy" || fail "no copy of the store at $copy: $command"
        [[ -f "$copy" && $(stat -c %a "$copy") == 600 ]] || fail "the copy is not mode 0600: $command"
        ran=$((ran + 1))
        ;;
    "mkdir -p ~/.config/orvandeks" | 'echo "store-folder=$HOME/Sync/zvelta" >> ~/.config/orvandeks/zvelta.conf')
        # The setting of the store's folder, made in the scratch home where the program reads it.
        in_home "$command" || fail "failed: $command"
        if [[ "$command" == echo* ]]; then
            grep -qxF "store-folder=$readme_home/Sync/zvelta" "$readme_home/.config/orvandeks/zvelta.conf" ||
                fail "the setting file does not name the synced folder: $command"
        fi
        ran=$((ran + 1))
        ;;
    "cmake -S . -B build-release "*)
        # Configured from the source into a scratch build folder: the README's options are taken.
        (cd "$SOURCE" && eval "${command/build-release/$SCRATCH/build-release}") \
            >"$SCRATCH/cmake.log" 2>&1 || { cat "$SCRATCH/cmake.log" >&2; fail "failed: $command"; }
        ran=$((ran + 1))
        ;;
    "sudo apt-get install ./build-release/"*.deb)
        # The package just built, under the name the README gives it, installed in simulation.
        named=${command##*/}
        [[ "$named" == "$(basename "$DEB")" ]] ||
            fail "the README installs $named; cpack writes $(basename "$DEB")"
        mkdir -p "$SCRATCH/work/build-release"
        cp "$DEB" "$SCRATCH/work/build-release/$named"
        simulated=${command/sudo apt-get install/apt-get install -s -q}
        in_home "$simulated" >"$SCRATCH/apt.log" 2>&1 && grep -q '^Inst zvelta ' "$SCRATCH/apt.log" ||
            { cat "$SCRATCH/apt.log" >&2; fail "failed (simulated): $command"; }
        ran=$((ran + 1))
        ;;
    "(cd build-release && cpack)")
        # What it writes is the package the line after it installs (checked there); the
        # package check's own cpack run builds it.
        checked=$((checked + 1))
        ;;
    'cmake --build build-release -j"$(nproc)"')
        # The Release build: minutes of compiling; the test build is the same sources.
        checked=$((checked + 1))
        ;;
    scripts/start.sh | scripts/test.sh | scripts/install-deps.sh | "scripts/bench.sh"*)
        check_script "${command%% *}"
        checked=$((checked + 1))
        ;;
    "copyq eval "*)
        # Needs a running CopyQ; the line reads as shell (checked above).
        checked=$((checked + 1))
        ;;
    *)
        fail "no rule for this command; add one to tests/readme_commands.sh: $command"
        ;;
    esac
done < <(extract)

((ran > 0)) || fail "no command was found in $README"

# The packages of the table under "| Debian package | what for |": the code spans of its first
# column.
listed=$(awk '/^\| Debian package \| what for \|$/ { table = 1; next }
    table && !/^\|/ { exit }
    table && !/^\|---/ { split($0, cells, "|"); print cells[2] }' "$README" |
    grep -oE '`[^`]+`' | tr -d '`' | sort)
installed=$("$SOURCE/scripts/install-deps.sh" --list | sort)
[[ -n "$listed" ]] || fail "the README has no table of the Debian packages the build needs"
missing=$(comm -13 <(echo "$listed") <(echo "$installed"))
extra=$(comm -23 <(echo "$listed") <(echo "$installed"))
[[ -z "$missing" ]] || fail "the README's build section lacks what install-deps.sh installs:" $missing
[[ -z "$extra" ]] || fail "the README's build section lists what install-deps.sh does not install:" $extra
if ((failures)); then
    echo "readme_commands: $failures failure(s)" >&2
    exit 1
fi
echo "readme_commands: ok ($ran run, $checked checked without running)"
