# shellcheck shell=bash
# Sourced by the Ardour checks: what each of their headless sessions needs.
# Not run on its own.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Checks that Ardour and the bundle are there, then makes the folder "work"
# (removed at exit, kept when QUILLANE_KEEP is set, to look into) with HOME
# inside it: Ardour keeps its configuration, plug-in caches and scan log there.
#   usage: ardour_begin BUNDLE
ardour_begin() {
  command -v ardour7-lua >/dev/null || fail "ardour7-lua is not installed (scripts/setup.sh installs Ardour)"
  [ -d "$1" ] || fail "no bundle at $1"
  work="$(mktemp -d)"
  trap '[ -n "${QUILLANE_KEEP:-}" ] || rm -rf "$work"' EXIT
  export HOME="$work/home"
  mkdir -p "$HOME"
}

# Runs $work/NAME.lua in Ardour's session tool, its output shown and kept in
# $work/NAME.log, and fails unless the script reached its end without a leak
# or a crash.
#   usage: ardour_session NAME
ardour_session() {
  local name="$1" log="$work/$1.log" status=0
  (cd "$work" && timeout 300 ardour7-lua "$work/$name.lua") >"$log" 2>&1 || status=$?
  cat "$log"
  [ "$status" -eq 0 ] || fail "Ardour's session tool exited with $status ($name)"
  grep -q '^SESSION OK$' "$log" || fail "the $name script did not finish"
  # JUCE's VST3 wrapper asserts (and only logs) when Ardour activates a bus on
  # an active component; that is the host's doing. Leaks and crashes are ours.
  if grep -qE 'Leaked objects|Segmentation|Aborted|terminate called' "$log"; then
    fail "the plug-in leaked or crashed ($name)"
  fi
}
