# One Xvfb and one wineserver for a whole run of Windows programs.
# wine_session_start BUILD_DIR exports DISPLAY and WINEPREFIX; a trap stops
# both again however the caller ends.
wine_session_start() {
  local build=$1
  if [ -z "${WINE_SESSION_DISPLAY:-}" ]; then
    : >"$build/xvfb.dpy"
    # -displayfd: Xvfb picks a free display and prints its number when ready.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/xvfb.dpy" \
      >"$build/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$build/xvfb.dpy" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$build/xvfb.dpy")
  else
    export DISPLAY=$WINE_SESSION_DISPLAY
  fi
  export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  trap wine_session_stop EXIT
  # A prefix made by an older init script (another stand-in font, say) is
  # made over, so that every build dir runs with the current settings.
  local init stamp
  init="$(dirname "${BASH_SOURCE[0]}")/wine-prefix-init.sh"
  stamp=$(sha256sum <"$init" | cut -d' ' -f1)
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ "$(cat "$WINEPREFIX/.init-stamp" 2>/dev/null)" != "$stamp" ]; then
    if ! "$init" "$WINEPREFIX" >"$build/wineboot.log" 2>&1; then
      cat "$build/wineboot.log" >&2
      return 1
    fi
    echo "$stamp" >"$WINEPREFIX/.init-stamp"
  fi
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w
  # Stay up between test processes, and start Wine's services now rather than
  # inside the first test (whose output pipe they would inherit).
  /usr/lib/wine/wineserver -p
  LC_ALL=zh_CN.UTF-8 /usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null
}
wine_session_stop() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; XVFB_PID=; fi
}
