#!/bin/bash
# The run command: installs what is missing, builds the Windows program,
# makes a demo book "_.udb" beside it if there is none (with a few sample
# contacts; its management password is printed), and starts vorenta.exe
# under Wine: on the current display, or, without one, on a virtual display,
# saving a screenshot of the screen a few seconds after the start.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_ROOT:-$SRC/build}/win64
source "$SRC/scripts/stage.sh"
source "$SRC/scripts/win64.sh"

stage "install packages" "$SRC/scripts/install-deps.sh"
stage "win64 configure" win64_configure "$BUILD" >/dev/null
stage "win64 build" win64_build_programs "$BUILD"

PROGRAM_DIR=$BUILD/app
BOOK=$PROGRAM_DIR/_.udb

# A display we can draw on, or none.
display_works() { [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; }
if display_works; then export WINE_SESSION_DISPLAY=$DISPLAY; else unset WINE_SESSION_DISPLAY; fi
source "$SRC/scripts/wine-session.sh"
stage "wine start" wine_session_start "$BUILD"

if [ -f "$BOOK" ]; then
  echo "==> using the book already there: $BOOK"
else
  # Letters and digits only (here hexadecimal): the login field accepts nothing else.
  PASSWORD=$(od -An -N5 -tx1 /dev/urandom | tr -d ' \n')
  "$BUILD/wine-run.sh" "$BUILD/tools/udbtool/udbtool.exe" create "Z:$BOOK" \
    --password "$PASSWORD"
  # A few sample contacts, so that the first login shows a listing.
  demo_contact() {
    "$BUILD/wine-run.sh" "$BUILD/tools/udbtool/udbtool.exe" sql "Z:$BOOK" \
      "INSERT INTO data (分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注) VALUES (?,?,?,?,?,?,?,?,?,?)" \
      "$@" >/dev/null
  }
  demo_contact "QQ帐号" "张伟" "12345678" "13800138000" "" "" "北京市海淀区中关村大街1号" \
    "zhangwei@example.com" "" $'大学同学\r\n喜欢打篮球,周末常约'
  demo_contact "邮箱帐号" "李娜" "" "13912345678" "010-62345678" "" "" "lina@example.com" \
    "" $'工作邮箱\r\n每周一查看'
  demo_contact "网站帐号" "王芳" "23456789" "" "" "" "" "" "http://www.example.org/" \
    $'用户名: wangfang\r\n密码提示: 生日\r\n注册于2009年'
  demo_contact "银行帐号" "刘洋" "" "13698765432" "021-58765432" "021-58765433" \
    "上海市浦东新区世纪大道100号" "" "" "工资卡开户行: 浦东支行"
  demo_contact "游戏帐号" "陈静" "87654321" "" "" "" "" "chenjing@example.net" "" \
    $'区服: 电信一区\r\n角色名: 静静'
  demo_contact "论坛帐号" "赵磊" "34567890" "" "" "" "广州市天河区体育西路2号" "" \
    "http://bbs.example.com/" "版主"
  echo "==> made a demo book with six sample contacts: $BOOK"
  echo "==> management password: $PASSWORD"
fi

if [ -n "${WINE_SESSION_DISPLAY:-}" ]; then
  echo "==> starting vorenta.exe on $DISPLAY (it lives in the notification area; ends with its exit commands)"
  "$BUILD/wine-run.sh" "$PROGRAM_DIR/vorenta.exe"
else
  SHOT=${VORENTA_SCREENSHOT:-$BUILD/vorenta-screen.png}
  echo "==> no display: starting vorenta.exe on a virtual display ($DISPLAY)"
  "$BUILD/wine-run.sh" "$PROGRAM_DIR/vorenta.exe" &
  PROGRAM=$!
  sleep "${VORENTA_SCREENSHOT_DELAY:-4}"
  import -display "$DISPLAY" -window root "$SHOT"
  echo "==> screenshot of the screen: $SHOT"
  # Nobody can use a virtual display: the session's end takes the program with it.
  wine_session_stop
  wait "$PROGRAM" 2>/dev/null || true
fi
