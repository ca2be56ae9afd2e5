# What the Windows package tests share (source this file after desktop.sh; see msi_test.sh,
# installer_test.sh, codesign_test.sh). Needs $source_dir (this tree), $build (the Windows build)
# and $run (the Wine runner, with WINEPREFIX set where the test has a prefix of its own).

# z_path FILE: FILE's Windows path under Wine (the Linux root is drive Z:).
z_path() { local path; path=$(realpath -m "$1"); printf 'Z:%s' "${path//\//\\}"; }

# own_prefix DIR: the test's own Wine prefix, DIR, made afresh (nothing a previous run installed is
# in it) with the runner; its Wine server is ended when the test ends. Sets run to the runner.
own_prefix()
{
    export WINEPREFIX=$1
    run=$source_dir/tests/windows/wine-run.sh
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
    at_exit 'wineserver -k 2>/dev/null || true'
    bash "$run" --prepare
}

# package_project DIR [CMAKE_ARGUMENTS...]: the project's Windows packaging around this build's
# program (tests/windows/package_project) configured and built in DIR, of version
# $package_version (default 0.1.0); its output in DIR.log.
package_project()
{
    local dir=$1
    shift
    { cmake -S "$source_dir/tests/windows/package_project" -B "$dir" \
            --toolchain "$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake" \
            -DZEQ_PROGRAM="$build/bin/ZEQUpdateProgram.exe" -DZEQ_VERSION="${package_version:-0.1.0}" \
            -DZEQ_WINDOWS_ICON="$build/source/app/ZEQUpdateProgram-resources/ZEQUpdateProgram.ico" "$@" &&
      cmake --build "$dir"; } >"$dir.log" 2>&1
}

# windows_command LINE...: runs LINE as cmd.exe runs a line of a batch file (as typed, no quoting
# added; cmd waits for each program) and prints its output, then "status N" with its exit status
# in full (Wine's own exit status keeps its low byte only: 1603 would be 67).
windows_command()
{
    printf '@echo off\r\n%s\r\necho status %%ERRORLEVEL%%\r\n' "$*" >"$work/command.bat"
    # (cmd's own exit status is the last one's low byte again: the status line says it.)
    { timeout 300 "$run" cmd /c "$(z_path "$work/command.bat")" 2>/dev/null || true; } | tr -d '\r'
}

# status_of OUTPUT: the exit status windows_command printed last.
status_of() { sed -n 's/^status //p' <<<"$1" | tail -1; }

# registry KEY [reg query options]: what `reg query` says of KEY (empty when it is not there).
registry() { local out; if out=$("$run" reg query "$@" 2>/dev/null); then tr -d '\r' <<<"$out"; fi; }

# uninstall_entries: the Add/Remove Programs entries named ZEQ-470 Updater, one line each, as
# Wine's uninstaller lists them (KEY|||NAME), read from the registry where it reads them.
uninstall_entries()
{
    registry 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
        awk '/^HKEY_/ { n = split($0, part, "\\"); key = part[n] }
             /^ +DisplayName +REG_SZ +ZEQ-470 Updater$/ { print key "|||ZEQ-470 Updater" }'
}
