#!/bin/sh
# The virtual handheld's first process: mounts what the firmware would have,
# stages the SD card as the menu finds it, feeds /dev/GPIO with pad words
# from the keyboard, and starts quorvan.gpe from its folder, as the menu
# starts a program. The kernel's command line picks a case:
#   vh.case=run      the intro, the game beside it (the default)
#   vh.case=nogame   no quorvan.gam: the menu is started
#   vh.case=neither  no game and no menu
#   vh.case=held     Select already held when the intro starts
#   vh.case=novt     a system without virtual terminals
#   vh.case=window   as run, and the screen is kept afterwards
# and vh.tv=Off|On288|On240|OnOther makes the program find itself on the
# handheld with its TV output in that state (tv_stand_ins below).
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /tmp

case=run
tv=
read -r cmdline </proc/cmdline
for word in $cmdline; do
  case "$word" in
    vh.case=*) case=${word#vh.case=} ;;
    vh.tv=*) tv=${word#vh.tv=} ;;
  esac
done

# The handheld as the program's TV probe sees it: a /proc/cpuinfo naming the
# ARM920T, and a /dev/mem whose display-controller window (physical
# 0xC0000000) holds the TV control register (0x2800, bit 8: TV output on)
# and the display lines minus one (0x2818), little-endian. The file is
# sparse: only the page of the two registers takes memory. It lies on a
# ramfs of its own; the program opens it with O_LARGEFILE (its off_t is 64
# bits), as it must a file larger than 2 GB.
tv_stand_ins() {
  case "$1" in
    Off) control='\000\000' lines='\357\000' ;;      # 0x0000, 239
    On288) control='\000\001' lines='\037\001' ;;    # 0x0100, 287
    On240) control='\000\001' lines='\357\000' ;;    # 0x0100, 239
    OnOther) control='\000\001' lines='\337\001' ;;  # 0x0100, 479
    *) echo "vh: unknown TV state $1"; return 1 ;;
  esac
  mkdir -p /tv && mount -t ramfs tv /tv || return 1
  cat >/tv/cpuinfo <<'CPUINFO'
Processor	: ARM920T rev 0 (v4l)
BogoMIPS	: 199.47
Features	: swp half thumb
CPU implementer	: 0x41
CPU architecture: 4T
CPU variant	: 0x1
CPU part	: 0x920
CPU revision	: 0

Hardware	: GP2X
Revision	: 0000
Serial		: 0000000000000000
CPUINFO
  window=$((0xC0000000))
  # shellcheck disable=SC2059 # the bytes are the format's octal escapes
  printf "$control" | dd of=/tv/mem bs=1 seek=$((window + 0x2800)) conv=notrunc 2>/dev/null &&
    printf "$lines" | dd of=/tv/mem bs=1 seek=$((window + 0x2818)) conv=notrunc 2>/dev/null &&
    truncate -s $((window + 0x10000)) /tv/mem || return 1
  echo "vh: tv $1 registers $(dd if=/tv/mem bs=1 skip=$((window + 0x2800)) count=2 2>/dev/null | od -An -tx2)" \
    "$(dd if=/tv/mem bs=1 skip=$((window + 0x2818)) count=2 2>/dev/null | od -An -tx2)"
}

# Once the probe has mapped the window, says where from (the map and the
# descriptor): the program's own probe found the stand-ins.
report_mapping() {
  n=0
  while [ $n -lt 600 ] && kill -0 "$1" 2>/dev/null; do
    line=$(grep ' c0000000 ' "/proc/$1/maps" 2>/dev/null | head -n 1)
    if [ -n "$line" ]; then
      echo "vh: mapped $line"
      for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd")" = /dev/mem ] && echo "vh: descriptor ${fd##*/} /dev/mem"
      done
      return
    fi
    n=$((n + 1))
    sleep 0.1
  done
  echo "vh: no mapping of the display controller's window"
}

sd=/mnt/sd/quorvan
held=
case "$case" in
  nogame) rm -f "$sd/quorvan.gam" ;;
  neither) rm -f "$sd/quorvan.gam" /usr/gp2x/gp2xmenu ;;
  held) held=200 ;;
  novt) rm -f /dev/tty0 /dev/tty[0-9]* /dev/vcs* ;;
esac

# The pad device: a FIFO that keys_to_pad keeps open and writes to.
mkfifo /dev/GPIO
keys_to_pad /dev/GPIO $held &

echo "vh: case $case"
cd "$sd" || exit 1
if [ -n "$tv" ]; then
  tv_stand_ins "$tv" || echo "vh: the TV stand-ins could not be made"
  # In a mount namespace of its own: the stand-ins are the program's (and
  # the game's it starts), not the rest of the system's.
  # Started in the background to be watched, with the console as its input
  # as in the foreground (else the shell gives it /dev/null).
  unshare -m sh -c 'mount --bind /tv/cpuinfo /proc/cpuinfo && mount --bind /tv/mem /dev/mem &&
    exec ./quorvan.gpe' </dev/console &
  program=$!
  report_mapping $program
  wait $program
else
  ./quorvan.gpe
fi
echo "vh: exit status $?"
if [ "$case" = window ]; then
  echo "vh: close the window to end"
  while true; do sleep 3600; done
fi
sync
echo "vh: done"
while true; do sleep 3600; done
