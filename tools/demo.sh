#!/usr/bin/env bash
# The demo: the scripted transaction server on 127.0.0.1:19976, the web tab's page on
# 127.0.0.1:19977, a cashier-style client, and vouchterm against the server with its receipts
# going to a file.
#
# Without a display vouchterm runs under Xvfb: one voucher sale is played on the keypad with
# synthetic clicks, the launcher shows its power-off question (answered No), the screenshots,
# the receipt bytes and their text land in BUILD/demo/, and the demo ends. With a display vouchterm starts for you to use.
set -euo pipefail
build="$(cd "$1" && pwd)"
demo="$build/demo"
export QOV_ROOT="${QOV_ROOT:-$demo/root}"
mkdir -p "$QOV_ROOT/ports" "$demo"

pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The inodes of the TCP sockets on a local port (any address) in the kernel's tables whose
# state matches a pattern: 0A is listening, 06 a closed connection's wait that binds nothing.
port_sockets() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v port=":$hex" -v state="$2" \
    'FNR > 1 && substr($2, length($2) - 4) == port && $4 ~ state { print $10 }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Waits until the server just started as pid listens on port itself. Another program on that
# port would answer the demo in its place, so the demo stops at once when the server ends or
# the port's listener is not the server's own socket.
wait_for_own_server() {
  local name=$1 port=$2 pid=$3 inode
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    for inode in $(port_sockets "$port" '^0A$'); do
      [ -n "$(find "/proc/$pid/fd" -lname "socket:\[$inode\]" 2>/dev/null)" ] && return 0
    done
    sleep 0.05
  done
  if [ -n "$(port_sockets "$port" '^0[^6]$')" ]; then
    echo "demo: port $port is in use by another program; stop it and run the demo again" >&2
  else
    echo "demo: $name did not start listening on 127.0.0.1:$port" >&2
  fi
  exit 1
}

"$build/qov_host" --port 19976 &
pids+=($!)
wait_for_own_server qov_host 19976 $!
# The web tab's page (QOV_WEB_PAGE_URL's default); each answer is logged, so that the headless
# run below can wait until the page was fetched.
weblog="$demo/webpage.log"
rm -f "$weblog"
"$build/qov_webpage" --port 19977 --log "$weblog" &
pids+=($!)
wait_for_own_server qov_webpage 19977 $!
echo "demo: one voucher inquiry through QOVDLL.so"
"$build/qov_cashier_demo" 127.0.0.1 19976 || true
echo "demo: the library's log is in $HOME/Log/"

# vouchterm's settings file beside the program: a sample merchant, receipts on "LPT1".
ini="$build/QOV_Demo.ini"
if [ ! -e "$ini" ]; then
  iconv -f UTF-8 -t CP949 > "$ini" <<'EOF'
[ QOV파보라가맹점설정 ]
프린트포트=0
가맹점명=파보라 데모상회
단말기ID=DEMO0001
사업자번호=1234567890
전화번호=02-000-0000
가맹점주소=서울시 중구 데모로 1
EOF
  sed -i 's/$/\r/' "$ini"
  echo "demo: wrote the sample settings $ini"
fi

# The web engine's sandbox cannot run as root: vouchterm then shows only a notice on its web tab,
# unless the engine's own setting turns the sandbox off. The demo, which may run as root, does
# so for its one local page, and says so.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
  echo "demo: running as root: the web tab's engine runs WITHOUT its sandbox (QTWEBENGINE_DISABLE_SANDBOX=1)"
fi

# "LPT1" is a file of the demo.
receipts="$demo/receipts.prn"
: > "$receipts"
ln -sfn "$receipts" "$QOV_ROOT/ports/LPT1"

if [ -n "${DISPLAY:-}" ]; then
  echo "demo: vouchterm is starting; receipts go to $receipts"
  echo "demo: stop it with the close area (종료) at the top right, or Ctrl+C here"
  (cd "$build" && ./vouchterm) || true
  exit 0
fi

# No display: a private X server of our own.
display=""
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "demo: no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
echo "demo: no display; vouchterm runs on Xvfb $DISPLAY"

(cd "$build" && exec ./vouchterm) >"$demo/vouchterm.log" 2>&1 &
vt=$!
pids+=($vt)

rm -f "$demo"/0*.png
echo "demo: one voucher sale on the keypad: number 1234567890123, amount 10000, use"
"$build/qov_demoplay" --title vouchterm --out "$demo" \
  shot:01-start \
  click:edTno type:1234567890123 \
  click:edTamt key:1 key:00 key:00 \
  shot:02-typed \
  click:use waitfile:"$receipts" wait:800 \
  shot:03-sold \
  click:tab2 wait:300 shot:04-ecash-page \
  click:tab3 waitfile:"$weblog" wait:2500 shot:05-web-page \
  click:tab1 wait:300 \
  click:close
for _ in $(seq 300); do kill -0 "$vt" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$vt" 2>/dev/null; then echo "demo: vouchterm did not close" >&2; exit 1; fi

# The launcher's power-off question, answered No; its system bus leads nowhere, so nothing can
# power the machine off.
echo "demo: the launcher's power-off question"
DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/qov-demo-bus "$build/desktop" >"$demo/desktop.log" 2>&1 &
dp=$!
pids+=($dp)
"$build/qov_demoplay" --title DESKTOP --out "$demo" wait:500
xdotool mousemove 782 597 click 1
sleep 1
"$build/qov_demoplay" --title DESKTOP --out "$demo" shot:06-desktop-question
xdotool key Escape
sleep 0.3
kill "$dp" 2>/dev/null || true
wait "$dp" 2>/dev/null || true

# The receipt as text: CP949 to UTF-8, printer control sequences and NUL bytes left out.
LC_ALL=C sed -e 's/\x1b[@i]//g; s/\x1b!.//g; s/\x00//g; s/\r$//' "$receipts" |
  iconv -f CP949 -t UTF-8 > "$demo/receipts.txt"
echo "demo: receipt bytes in $receipts ($(stat -c %s "$receipts") bytes), as text in $demo/receipts.txt:"
cat "$demo/receipts.txt"
echo "demo: screenshots in $demo/: $(cd "$demo" && ls 0*.png | tr '\n' ' ')"
