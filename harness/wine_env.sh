# Runs the Windows build's programs under Wine, in a Wine set-up of a build
# folder's own (sourced by harness/windows_tests.sh, harness/wine_run.sh and
# the dialog's scripts; needs bash).
#
#   wine_env_vars DIR      exports what every Wine process of DIR needs: its
#                          prefix DIR/wineprefix (never ~/.wine, so builds do
#                          not collide), a Chinese UTF-8 locale generated
#                          into DIR/locale (ANSI code page 936, Chinese
#                          rendering, and arguments that are not ASCII pass
#                          intact), no Mono or Gecko offers
#   wine_env_prefix        makes the prefix once (later calls only check it)
#   wine_env_start DIR [--display]
#                          all of the above, then a persistent wineserver, so
#                          that a run whose output is piped does not wait ~2 s
#                          for a server to go; with --display first an Xvfb
#                          screen (before any Wine process, which would bind
#                          to no display otherwise). Both end with the shell
#                          (an EXIT trap: a script with a trap of its own
#                          calls wine_env_stop in it), or by wine_env_stop.
#   wine_env_stop          ends what wine_env_start started
#   wine_env_run PROG ARG... runs a Windows program, its exit status returned
#
# A program that crashes under Wine's own debugger exits 0: the prefix names
# a debugger that does not exist, so that a crash ends the program with a
# non-zero status instead. The test programs also end themselves with one.

WINE_ENV_WINE=${WINE:-/usr/lib/wine/wine64}
WINE_ENV_SERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
WINE_ENV_LOCALE=zh_CN.UTF-8
# What the prefix is made to say (a .reg file, imported once): a crash finds
# no debugger; windows are placed by Wine itself, as Xvfb has no window
# manager (each close would wait 2 s for one, and typed text would follow
# the pointer).
WINE_ENV_REGISTRY='REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="tessival-no-debugger.exe %ld %ld"
"Auto"="1"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
'
# The labels of pictures are drawn in Microsoft YaHei, as on a Chinese
# Windows: WenQuanYi Micro Hei, copied into the prefix's fonts, stands in
# for it (a .reg file, imported once, after the font is there).
WINE_ENV_FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
WINE_ENV_FONT_REGISTRY='REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Microsoft YaHei"="WenQuanYi Micro Hei"
'
# The code page a process of the prefix must see: that of Chinese Windows.
WINE_ENV_CODE_PAGE=936

wine_env_vars() {
  local dir
  dir=$(cd "$1" && pwd) || return 1
  export WINE_ENV_DIR=$dir
  export WINEPREFIX=$dir/wineprefix
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LOCPATH=$dir/locale
  if [[ ! -e $LOCPATH/$WINE_ENV_LOCALE/LC_CTYPE ]]; then
    mkdir -p "$LOCPATH"
    # In a folder of its own: the system's locales are left as they are.
    localedef -i zh_CN -f UTF-8 "$LOCPATH/$WINE_ENV_LOCALE.new" >/dev/null 2>&1 || {
      echo "wine_env.sh: $LOCPATH: the locale $WINE_ENV_LOCALE could not be generated" >&2
      return 1
    }
    rm -rf "${LOCPATH:?}/$WINE_ENV_LOCALE"
    mv "$LOCPATH/$WINE_ENV_LOCALE.new" "$LOCPATH/$WINE_ENV_LOCALE"
  fi
  # Wine takes the code page from LC_ALL or LC_CTYPE before LANG. (The
  # shell itself cannot switch to the locale, whose folder it does not know:
  # its warning says nothing.)
  {
    export LANG=$WINE_ENV_LOCALE
    unset LC_ALL LC_CTYPE
  } 2>/dev/null
}

# wine_env_prefix: after wine_env_vars. Several programs may start at once
# (ctest -j): one makes the prefix, the others wait for it. A prefix made
# before the pictures' font was set up gets it the first time.
wine_env_prefix() {
  [[ -e $WINEPREFIX/.tessival-ready && -e $WINEPREFIX/.tessival-fonts ]] && return 0
  mkdir -p "$WINE_ENV_DIR"
  (
    flock 9
    [[ -e $WINEPREFIX/.tessival-ready && -e $WINEPREFIX/.tessival-fonts ]] && exit 0
    wine_env_fonts() {
      mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" &&
        cp "$WINE_ENV_FONT" "$WINEPREFIX/drive_c/windows/Fonts/" &&
        printf '%s' "$WINE_ENV_FONT_REGISTRY" >"$WINEPREFIX/drive_c/tessival-fonts.reg" &&
        "$WINE_ENV_WINE" regedit /S 'C:\tessival-fonts.reg' &&
        rm "$WINEPREFIX/drive_c/tessival-fonts.reg" &&
        "$WINE_ENV_SERVER" -w &&
        touch "$WINEPREFIX/.tessival-fonts"
    }
    if [[ -e $WINEPREFIX/.tessival-ready ]]; then
      wine_env_fonts >"$WINE_ENV_DIR/wineprefix-fonts.log" 2>&1 || {
        cat "$WINE_ENV_DIR/wineprefix-fonts.log" >&2
        echo "wine_env.sh: $WINEPREFIX: the pictures' font could not be set up" >&2
        exit 1
      }
      exit 0
    fi
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    local log=$WINE_ENV_DIR/wineprefix.log
    {
      "$WINE_ENV_WINE" wineboot -i &&
        printf '%s' "$WINE_ENV_REGISTRY" >"$WINEPREFIX/drive_c/tessival.reg" &&
        "$WINE_ENV_WINE" regedit /S 'C:\tessival.reg' &&
        rm "$WINEPREFIX/drive_c/tessival.reg" &&
        "$WINE_ENV_SERVER" -w &&
        wine_env_fonts
    } >"$log" 2>&1 || {
      cat "$log" >&2
      echo "wine_env.sh: $WINEPREFIX: the Wine prefix could not be made" >&2
      exit 1
    }
    touch "$WINEPREFIX/.tessival-ready"
  ) 9>"$WINE_ENV_DIR/wineprefix.lock"
}

# wine_env_check_code_page: the prefix's processes see code page 936 (the
# Chinese names of the tests, and the cabinets' names without the UTF-8
# flag, are read in it). Needs the mingw-w64 compiler.
wine_env_check_code_page() {
  local exe=$WINE_ENV_DIR/wine-code-page.exe
  if [[ ! -e $exe ]]; then
    printf '#include <windows.h>\n#include <stdio.h>\nint main(void) { printf("%%u", GetACP()); return 0; }\n' |
      x86_64-w64-mingw32-gcc-posix -x c - -o "$exe" || return 1
  fi
  local got
  got=$("$WINE_ENV_WINE" "$exe")
  if [[ $got != "$WINE_ENV_CODE_PAGE" ]]; then
    echo "wine_env.sh: $WINEPREFIX: the ANSI code page is '$got', not $WINE_ENV_CODE_PAGE" >&2
    return 1
  fi
}

wine_env_start_display() {
  local n
  # The first display number nobody holds.
  for ((n = 90; n < 190; ++n)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WINE_ENV_DIR/xvfb.log" 2>&1 &
  WINE_ENV_XVFB_PID=$!
  local i
  # Ready when its socket is there (a second at most, as a rule).
  for ((i = 0; i < 100; ++i)); do
    [[ -S /tmp/.X11-unix/X$n ]] && break
    kill -0 "$WINE_ENV_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -S /tmp/.X11-unix/X$n ]]; then
    cat "$WINE_ENV_DIR/xvfb.log" >&2
    echo "wine_env.sh: Xvfb did not start on display :$n" >&2
    return 1
  fi
  export DISPLAY=:$n
}

wine_env_stop() {
  if [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]]; then
    "$WINE_ENV_SERVER" -k 2>/dev/null || true
    "$WINE_ENV_SERVER" -w 2>/dev/null || true
  fi
  if [[ -n ${WINE_ENV_XVFB_PID:-} ]]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    WINE_ENV_XVFB_PID=
  fi
}

wine_env_start() {
  local dir=$1 display=
  [[ ${2:-} == --display ]] && display=1
  mkdir -p "$dir"
  wine_env_vars "$dir" || return 1
  trap wine_env_stop EXIT
  if [[ -n $display ]]; then
    wine_env_start_display || return 1
  fi
  wine_env_prefix || return 1
  "$WINE_ENV_SERVER" -p || return 1
}

wine_env_run() {
  "$WINE_ENV_WINE" "$@"
}
