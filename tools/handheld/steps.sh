# shellcheck shell=bash disable=SC2154 # its variables are set by tools/build-handheld.sh
# Stamps, so that a rebuild fetches and rebuilds nothing, and the fetch of a
# pinned Debian source. Sourced by tools/build-handheld.sh.

# needs NAME KEY...: true when NAME must be (re)built, i.e. its stamp does not
# hold the same key (the pins and the project files that go into it, and the
# compiler wrappers, whose flags go into everything).
step_key() { printf '%s\n' "$tc_key" "$@" | sha256sum | cut -d' ' -f1; }
needs() {
  local name=$1; shift
  [ "$(cat "$stamps/$name" 2>/dev/null)" != "$(step_key "$@")" ]
}
done_step() {
  local name=$1; shift
  step_key "$@" >"$stamps/$name"
}
files_key() { cat "$@" | sha256sum | cut -d' ' -f1; }

# Its log is shown on failure; a pin the archive no longer has, always.
fetch() {
  tools/debian-source.sh "$@" 2>"$out/fetch.log" || { cat "$out/fetch.log" >&2; exit 1; }
  grep '^debian-source: ' "$out/fetch.log" >&2 || true
}
