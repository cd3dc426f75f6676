#!/usr/bin/env bash
# Checks the handheld program as the stock firmware would meet it:
#   check_binary.sh PROGRAM SHIPPED SYSCALL_LIST [ZIP]
# PROGRAM is the linked program with its symbols (its ARM/data mapping
# symbols let the disassembler tell code from literal pools), SHIPPED the
# stripped copy that goes on the SD card.
set -euo pipefail
program=$1 shipped=$2 list=$3 zip=${4:-}
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

# Static: no program interpreter, no dynamic section, in both files.
for f in "$program" "$shipped"; do
  readelf -lW "$f" | grep -q INTERP && problem "$f asks for a program interpreter"
  readelf -d "$f" | grep -q 'There is no dynamic section' || problem "$f has a dynamic section"
done
# The shipped header names the old ABI: no EABI version, soft float.
flags=$(readelf -h "$shipped" | awk -F: '/Flags/ { print $2 }')
case "$flags" in
  *0x600,*) ;;
  *) problem "ELF flags of $shipped are$flags, not 0x600" ;;
esac
grep -qi 'EABI5\|Version5' <<<"$flags" && problem "$shipped claims EABI version 5"
# Both files hold the same code.
cmp -s <(llvm-objcopy-14 -O binary -j .text "$program" /dev/stdout) \
  <(llvm-objcopy-14 -O binary -j .text "$shipped" /dev/stdout) || problem "the shipped .text differs"

# No Thumb code anywhere: no Thumb mapping symbol, no Thumb function.
# shellcheck disable=SC2016 # a literal $t, the Thumb mapping symbol
if llvm-nm-14 "$program" | grep -qE ' \$t(\.|$)'; then problem "Thumb code in $program"; fi

# Nothing beyond ARMv4T. Decoded as ARMv7 (a superset), code only. The long
# multiplies (smull, umull, smlal, umlal) are ARMv4T's own; their halfword
# and dual forms are ARMv5TE and later.
dis=$(llvm-objdump-14 -d --no-show-raw-insn --triple=armv7-linux-gnueabi "$program")
beyond=$(awk -F'\t' 'NF >= 2 { split($2, m, /[ .]/); print m[1] }' <<<"$dis" |
  grep -xE 'blx|clz|ldrd|strd|pld|pli|qadd|qsub|qdadd|qdsub|smla[bt][bt]|smlaw[bt]|smlal[bt][bt]|smul[bt][bt]|smulw[bt]|smlsd|smlad|smmul|umaal|ldrex[a-z]*|strex[a-z]*|clrex|rev[a-z0-9]*|[su]xt[a-z0-9]*|movw|movt|dmb|dsb|isb|bfi|bfc|ubfx|sbfx|mrrc|mcrr|cps[a-z]*|setend|srs[a-z]*|rfe[a-z]*|sel|usad8|ssat|usat|<unknown>' |
  sort | uniq -c || true)
[ -z "$beyond" ] || problem "instructions beyond ARMv4T:"$'\n'"$beyond"
# The count shows that the disassembly saw the code at all.
count=$(awk -F'\t' 'NF >= 2' <<<"$dis" | wc -l)
[ "$count" -gt 10000 ] || problem "only $count instructions disassembled"

# Every system call is old-ABI (swi 0x900000 + n) with a number in the list.
allowed=$(awk '!/^#/ { print $1 }' "$list")
swis=$(awk -F'\t' '$2 ~ /^(svc|swi)/ { print $3 }' <<<"$dis" | sed 's/^#//' | sort -u)
[ -n "$swis" ] || problem "no system call found"
for imm in $swis; do
  n=$((imm))
  if [ $n -lt $((0x900000)) ] || [ $n -ge $((0x9f0000)) ]; then
    problem "system call instruction 'swi $imm' is not old-ABI Linux"
    continue
  fi
  grep -qx "$((n - 0x900000))" <<<"$allowed" || problem "system call $((n - 0x900000)) is not in $list"
done
# The zip: the very program, where it goes, each licence it owes, its source.
if [ -n "$zip" ]; then
  names=$(unzip -Z1 "$zip")
  for want in quorvan/quorvan.gpe quorvan/README.txt quorvan/quorvan-gp2x-source.tar.xz quorvan/licences/LICENSE \
    quorvan/licences/COPYING.dietlibc quorvan/licences/COPYING.SDL quorvan/licences/COPYING.libmikmod \
    quorvan/licences/COPYING.musl quorvan/licences/LICENSE.compiler-rt quorvan/licences/COPYING.libstdc++; do
    grep -qx "$want" <<<"$names" || problem "$zip lacks $want"
  done
  cmp -s <(unzip -p "$zip" quorvan/quorvan.gpe) "$shipped" || problem "the zip's quorvan.gpe is not $shipped"
  sources=$(unzip -p "$zip" quorvan/quorvan-gp2x-source.tar.xz | tar -tJf -)
  # Any version of each package: the archive may have replaced a pinned one.
  for want in './quorvan-intro/tools/build-handheld\.sh' './quorvan-intro/src/handheld_sdl/pad_joystick\.c' \
    './debian-sources/dietlibc_[^/]*\.orig\.tar\.xz' './debian-sources/libsdl1\.2_[^/]*\.orig\.tar\.gz' \
    './debian-sources/libmikmod_[^/]*\.orig\.tar\.gz' './debian-sources/musl_[^/]*\.orig\.tar\.gz' \
    './debian-sources/llvm-toolchain-14_[^/]*-compiler-rt-builtins\.tar\.xz'; do
    grep -qx "$want" <<<"$sources" || problem "the source archive lacks $want"
  done
fi
echo "checked $count instructions, system calls: $(for i in $swis; do printf '%d ' $((i - 0x900000)); done)"
exit $fail
