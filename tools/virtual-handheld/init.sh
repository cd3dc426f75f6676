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
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /tmp

case=run
for word in $(cat /proc/cmdline); do
  case "$word" in vh.case=*) case=${word#vh.case=} ;; esac
done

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
cd "$sd"
./quorvan.gpe
echo "vh: exit status $?"
if [ "$case" = window ]; then
  echo "vh: close the window to end"
  while true; do sleep 3600; done
fi
sync
echo "vh: done"
while true; do sleep 3600; done
