@echo off
rem Makes a new, empty book _.udb beside this file with udbtool.exe, after
rem asking for its management password twice. Saved in code page 936 (GBK):
rem the code page is switched to 936 first, so that cmd reads the Chinese
rem lines below as they were written, and put back at the end. Everything
rem above that switch is ASCII.
setlocal
set "VORENTA_OLD_CP="
for /f "tokens=2 delims=:." %%c in ('chcp') do set "VORENTA_OLD_CP=%%c"
if defined VORENTA_OLD_CP set "VORENTA_OLD_CP=%VORENTA_OLD_CP: =%"
chcp 936 >nul 2>&1
rem Every path below is the batch file's own folder, not the current one:
rem cmd cannot make a network folder current.

echo.
echo   新建账本
echo   ========
echo   在本文件夹中新建一个空的账本 _.udb。vorenta.exe 启动时打开的就是它。
echo.
if exist "%~dp0_.udb" goto exists
echo   请为账本设一个管理密码，每次打开主窗口都要输入它。密码只能由数字和
echo   英文字母组成，区分大小写，最多 120 个字符。输入时屏幕上不显示，
echo   输完按回车。
:ask
echo.
"%~dp0udbtool.exe" create "%~dp0_.udb" --password-stdin --prompt "  请输入管理密码：" --prompt-again "  请再输入一次：  "
set "VORENTA_STATUS=%errorlevel%"
if "%VORENTA_STATUS%"=="0" goto made
if "%VORENTA_STATUS%"=="3" goto refused
echo.
echo   没能建立账本，原因见上面一行。
goto end

:refused
echo   这个密码不能用：密码不能为空，只能由数字和英文字母组成，最多 120 个
echo   字符，两次输入必须相同。请重新输入。
goto ask

:exists
echo   这里已经有一个账本 _.udb，为了不丢失其中的数据，不会覆盖它。
echo   如果确实要换一个新账本，请先把原来的 _.udb 移到别处保存好。
set "VORENTA_STATUS=1"
goto end

:made
echo   账本已建好：本文件夹中的 _.udb。
echo   现在可以双击 vorenta.exe 启动程序。程序的图标出现在屏幕右下角的通知
echo   区域，约一秒后打开登录窗口，请输入刚才设的管理密码。

:end
echo.
pause
if defined VORENTA_OLD_CP chcp %VORENTA_OLD_CP% >nul 2>&1
endlocal & exit /b %VORENTA_STATUS%
