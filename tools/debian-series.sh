# shellcheck shell=bash
# What the pinned fetches (debian-source.sh, debian-binary.sh) share when the
# archive has dropped a pin: the upstream series of a version, and the newest
# version of a series among the archive's. Sourced, not run.

# series VERSION: the first two numbers of its upstream version (6.1.195-1 -> 6.1).
series() { local up=${1#*:}; up=${up%-*}; awk -F. '{ print (NF > 1 ? $1 "." $2 : $1) }' <<<"$up"; }

# newest_in_series PIN: of the "VERSION SHA256" lines on standard input, the
# newest of PIN's series, as one such line; nothing when the series is absent.
newest_in_series() {
  local want v sha newest="" newest_sha=""
  want=$(series "$1")
  while read -r v sha; do
    if [ -z "$v" ] || [ "$(series "$v")" != "$want" ]; then continue; fi
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v newest_sha=$sha; fi
  done
  if [ -n "$newest" ]; then echo "$newest $newest_sha"; fi
}
