# shellcheck shell=bash
# Shell functions that read the benchmark outputs: a key=value, a
# callgrind count, a calculation, a number with thousands separators.
# key=value from a file
val() { awk -v k="$1" 'index($0, k "=") == 1 && !done { print substr($0, length(k) + 2); done = 1 }' "$2"; }
# Ir inclusive of a function in a callgrind file, from callgrind_annotate
ir_of() {
  callgrind_annotate --inclusive=yes --threshold=100 "$2" 2>/dev/null |
    awk -v f=":$1" '{ for (i = 1; i <= NF; ++i) {
      n = length($i) - length(f) + 1
      if (!done && n > 0 && substr($i, n) == f) { gsub(",", "", $1); print $1; done = 1 } } }'
}
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
group() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }  # 1234567 -> 1,234,567
