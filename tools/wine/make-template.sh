#!/bin/bash
# make-template.sh DIR
#
# Makes the template Wine prefix that every test copies, once; later calls
# return at once. Safe to call from several tests at the same time.
#  - 64-bit only, no Mono or Gecko prompt, no desktop entries in the Linux home;
#  - the user's shell folders (Desktop, Documents, ...) are real folders inside
#    the prefix, not links into the Linux home, so nothing a test saves there
#    leaves the prefix;
#  - X11 "Managed"="N": without a window manager every closing window would
#    otherwise stall about two seconds;
#  - Wine's own fonts in C:\windows\Fonts, so "MS Sans Serif" is the real font;
#  - text files have a file type, so opening a .txt file works as on Windows;
#  - no desktop integration started at each boot: winemenubuilder is disabled
#    above, and its start, one more process before every test, goes too;
#  - no services the programs never use: the event log, the network
#    drivers and Plug and Play each start processes at every boot, which
#    cost more than most tests' own work.
set -eu
dir=$(realpath -m "$1")
[ -e "$dir/.complete" ] && exit 0
mkdir -p "$(dirname "$dir")"
exec 9> "$dir.lock"
flock 9
[ -e "$dir/.complete" ] && exit 0

rm -rf "$dir"
export WINEPREFIX="$dir" WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all \
       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
echo "making Wine template prefix $dir" >&2
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
/usr/lib/wine/wineserver -w
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/* "$dir/drive_c/windows/Fonts/"
fi
for link in "$dir"/drive_c/users/*/* "$dir"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/*; do
    if [ -L "$link" ]; then rm "$link"; mkdir "$link"; fi
done
cat >> "$dir/user.reg" <<'REG'

[Software\\Wine\\DllOverrides]
"winemenubuilder.exe"=""

[Software\\Wine\\X11 Driver]
"Managed"="N"
REG
/usr/lib/wine/wine64 reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1 </dev/null
/usr/lib/wine/wine64 reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' \
    /v winemenubuilder /f >/dev/null 2>&1 </dev/null
for service in Eventlog NDIS nsiproxy PlugPlay; do
    /usr/lib/wine/wine64 reg add "HKLM\\System\\CurrentControlSet\\Services\\$service" \
        /v Start /t REG_DWORD /d 4 /f >/dev/null 2>&1 </dev/null
done
/usr/lib/wine/wineserver -w
touch "$dir/.complete"
