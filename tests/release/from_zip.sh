#!/usr/bin/env bash
# Proof from the release archives. Runs scripts/release.sh, then for each of
# dist/spindrel-<version>-x86.zip and -x64.zip:
#
# - static checks: the archive holds exactly the three programs, README.txt
#   and CHANGES.txt (plus LICENSE when the project has one); each program is a PE
#   file of the archive's architecture, imports only DLLs that every Windows
#   has (no mingw run-time DLL), is large-address-aware, and carries its
#   version resource (the release's version, the maker) and its manifest
#   (asInvoker, long-path aware), all three under one product name with the years of their
#   copyright; README.txt and CHANGES.txt have CR LF line ends and name the
#   version;
# - runs under Wine, from the archive unpacked into a fresh folder of a fresh
#   prefix, with nothing of the build tree on any path the programs see: the
#   banner and usage of Spindrel and TARNET, scheduler's silent run and its
#   start of the mailer, one Spindrel run with the stand-in pelmo.exe beside
#   it (files handed over and moved), TARNET against the stand-in COM server
#   of its bitness registered in that prefix, and every example command line
#   of README.txt.
#
# README.txt's examples are the lines that start with the prompt "C:\Mail>";
# consecutive ones form one example. Each runs as written, from a batch file
# in C:\Mail of the fresh prefix, with the programs' folder C:\Korvane on the
# PATH, over the sample folders README.txt describes (made afresh for every
# example). Drive C: is the prefix's own, and drive D: (which holds the
# move folder D:\Sent) another volume, so no path in an example needs to
# be changed. An example passes when it exits with 0, reports no problem,
# hands every file it names in SRC lines to the mailer, moves them with
# /move, and, for TARNET, has the stand-in load and run the job; an example
# followed by sample output must print exactly that (trailing spaces aside).
# The nightly task of its quick start runs as a task would start it. The
# batch file of its section on exit codes runs too, once when all goes
# well (and once more from C:\Windows\System32, where a scheduled task
# starts) and once for each failure it is meant to catch.
#
# The Wine runs of the x86 archive go through the loaders common.sh picks:
# under user-mode emulation where the kernel refuses 32-bit programs (the
# emulator folder that scripts/setup.sh makes). Exits non-zero when any
# check fails.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
# The release of dist/ as release.sh makes it by default: unsigned, in
# dist/, whatever the caller's environment holds.
unset SG_DIST SG_SIGN_CERT SG_SIGN_KEY SG_SIGN_PASS_FILE SG_SIGN_TIMESTAMP

bash "$SG_ROOT/scripts/release.sh" >/dev/null
# The stand-ins for the mailer and its COM server, of both architectures.
sg_build pelmo mailer_com >/dev/null
version=$(sg_release_version)
# A prefix of the calling script's (test.sh) is not ours: each archive gets
# a fresh one.
unset WINEPREFIX
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-fromzip.XXXXXX")
failures=0
ddrive=
clean_up() { sg_wine_stop; rm -rf "$work"; [ -z "$ddrive" ] || rm -rf "$ddrive"; }
trap clean_up EXIT

fail() {
  echo "FAIL ($arch): $*"
  failures=$((failures + 1))
}

# Compares a file with the expected bytes in another; shows both on failure.
expect_file() {
  local what=$1 expected=$2 actual=$3
  if ! cmp -s "$expected" "$actual"; then
    fail "$what: output differs"
    echo "--- expected"; cat -A "$expected"
    echo "--- actual"; cat -A "$actual"
  fi
}

# ---------------------------------------------------------------- static --
allowed_dlls=" kernel32.dll user32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll msvcrt.dll "

check_static() {
  local zip=$1 dir=$2 triple format exe name dll listing expected
  case $arch in
    x86) triple=i686-w64-mingw32; format=pei-i386 ;;
    x64) triple=x86_64-w64-mingw32; format=pei-x86-64 ;;
  esac
  listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  expected="CHANGES.txt README.txt Spindrel.exe TARNET.EXE scheduler.exe "
  [ -f "$SG_ROOT/LICENSE" ] && expected="LICENSE $expected"
  [ "$listing" = "$expected" ] || fail "archive holds: $listing (expected: $expected)"
  for exe in Spindrel.exe TARNET.EXE scheduler.exe; do
    [ -f "$dir/$exe" ] || { fail "$exe missing"; continue; }
    "$triple-objdump" -f "$dir/$exe" | grep -q "file format $format" || fail "$exe is not $format"
    # The whole address space a process of its bitness can have (for x86:
    # 4 GiB on 64-bit Windows, not 2 GiB).
    local header
    header=$("$triple-objdump" -p "$dir/$exe")
    grep -q "^[[:space:]]*large address aware" <<<"$header" || fail "$exe is not large-address-aware"
    local imports
    imports=$("$triple-objdump" -p "$dir/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [[ $imports == *KERNEL32.dll* ]] || fail "$exe: no import table read"
    while read -r dll; do
      name=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
      [[ $allowed_dlls == *" $name "* ]] || fail "$exe imports $dll, which is not a system DLL"
    done <<<"$imports"
    local rc
    rc=$("$triple-windres" -i "$dir/$exe" -O rc 2>&1) || { fail "$exe: no resources"; continue; }
    for line in "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
                "VALUE \"CompanyName\", \"Korvane Software\"" "VALUE \"OriginalFilename\", \"$exe\"" \
                "VALUE \"ProductName\", \"Spindrel\"" \
                "FILEVERSION ${version//./, }, " "1 24 /* RT_MANIFEST */" "asInvoker" \
                "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a" \
                "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>"; do
      [[ $rc == *"$line"* ]] || fail "$exe: the resources lack $line"
    done
    [[ $rc =~ VALUE\ \"LegalCopyright\",\ \"Copyright\ \(c\)\ [0-9]{4}-2024\ Korvane\ Software\. ]] ||
      fail "$exe: the copyright lacks its years"
  done
  local text
  for text in README.txt CHANGES.txt; do
    if [ "$(grep -c '' "$dir/$text")" -ne "$(grep -c $'\r$' "$dir/$text")" ]; then
      fail "$text has lines without CR LF"
    fi
  done
  grep -q "^    Spindrel $version - " "$dir/README.txt" || fail "README.txt shows another version"
  grep -q "^Spindrel $version" "$dir/CHANGES.txt" || fail "CHANGES.txt does not start with $version"
}

# ------------------------------------------------------------------ Wine --
# Runs a Windows command line from a batch file in C:\Mail, with C:\Mail as
# the current folder; the batch ends with the exit code of its last command.
# Output in $work/out, exit code in $code (255 is -1).
run_batch() { run_batch_in "$mail" "$@"; }

# The same with another current folder (a Linux path in the prefix).
run_batch_in() {
  local folder=$1; shift
  printf '%s\r\n' '@echo off' "$@" 'exit %ERRORLEVEL%' > "$mail/run.bat"
  code=0
  (cd "$folder" && "$SG_WINE" cmd /c 'C:\Mail\run.bat' > "$work/out" 2>/dev/null) || code=$?
}

# Runs a program of the archive with plain arguments (no quotes needed).
run_program() {
  code=0
  (cd "$mail" && "$SG_WINE" "$@" > "$work/out" 2>/dev/null) || code=$?
}

# The sample folders the README's examples work on, made afresh; D:\Sent
# is the move folder on another drive.
make_samples() {
  rm -rf "$mail" "$ddrive/Sent"
  mkdir -p "$mail/Outbox/Old" "$mail/Sent" "$mail/Projects" "$mail/Jobs" "$ddrive/Sent"
  printf 'Order 1001\r\n' > "$mail/Outbox/order 1001.txt"
  printf 'Order 1002\r\n' > "$mail/Outbox/order 1002.txt"
  printf '<p>Offer</p>\r\n' > "$mail/Outbox/offer.htm"
  printf 'Order 999\r\n' > "$mail/Outbox/Old/order 0999.txt"
  printf 'project\r\n' > "$mail/Projects/Weekly letter.kpj"
  printf 'summary=Sent 3 messages.\r\nstats=Elapsed: 2 s\r\nlog=C:\\Mail\\com.log\r\n' \
    > "$mail/Jobs/Monthly letter.txt"
}

# Windows path of a file below C:\Mail or on drive D: -> its Linux path.
linux_path() {
  local p=$1 root=$mail
  case $p in
    [Dd]:\\*) p=${p#??\\}; root=$ddrive ;;
    *) p=${p#C:\\Mail\\} ;;
  esac
  printf '%s/%s' "$root" "${p//\\//}"
}

check_readme_examples() {
  local readme=$1 n=0 prompt='^ *C:\\Mail>(.*)$'
  local -a lines group
  mapfile -t lines < <(tr -d '\r' < "$readme")
  local i=0 count=${#lines[@]}
  while [ $i -lt $count ]; do
    if [[ ${lines[$i]} =~ $prompt ]]; then
      group=()
      while [ $i -lt $count ] && [[ ${lines[$i]} =~ $prompt ]]; do
        group+=("${BASH_REMATCH[1]}")
        i=$((i + 1))
      done
      # Sample output: the indented lines that follow, up to the next prompt
      # or unindented text.
      local sample=()
      while [ $i -lt $count ] && ! [[ ${lines[$i]} =~ $prompt ]] &&
            { [ -z "${lines[$i]}" ] || [[ ${lines[$i]} == "    "* ]]; }; do
        sample+=("${lines[$i]#    }")
        i=$((i + 1))
      done
      while [ ${#sample[@]} -gt 0 ] && [ -z "${sample[-1]}" ]; do unset 'sample[-1]'; done
      n=$((n + 1))
      check_example "$n" "${#sample[@]}" "${group[@]}" "${sample[@]}"
    else
      i=$((i + 1))
    fi
  done
  [ $n -ge 8 ] || fail "README.txt: only $n examples found"
  echo "   $n README.txt examples run"
}

# check_example <number> <sample line count> <commands...> <sample lines...>
check_example() {
  local number=$1 samples=$2; shift 2
  local -a commands=("${@:1:$#-samples}") sample=("${@:$#-samples+1}")
  local what="README example $number (${commands[-1]})"
  make_samples
  : > "$pelmo_log"
  run_batch "${commands[@]}"
  local output
  output=$(tr -d '\r' < "$work/out")
  [ -f "$mail/result.txt" ] && output+=$'\n'$(tr -d '\r' < "$mail/result.txt")
  [ "$code" -eq 0 ] || fail "$what: exit code $code"$'\n'"$output"
  local bad
  for bad in "does not exist" "does not match" "illegal syntax" "cannot be relative" "is missing" \
             "occurs more than once" "MOVE FAILED" "START FAILED" "NOT SENT" "ERROR" "Pseudo-Project Error" \
             "Invalid command line" "Unexpected command line" "COM error" "not recognized"; do
    [[ $output != *"$bad"* ]] || fail "$what: output reports \"$bad\""$'\n'"$output"
  done
  local all="${commands[*]}" src moved=
  [[ $all =~ /move\"([^\"]*)\" ]] && moved=${BASH_REMATCH[1]}
  # /move with a space before its folder moves nothing (the folder goes to
  # the mailer): no example may show it so.
  [[ -n $moved || $all != *" /move"* ]] || fail "$what: /move without its folder right after it"
  if [[ $all == *Spindrel* && $all != *"/?"* ]]; then
    [ -s "$pelmo_log" ] || fail "$what: the mailer was not started"
    # /quiet drops the SRC lines; otherwise there is one per file.
    [[ $all == *"/quiet"* ]] || grep -q '^SRC: ' <<<"$output" || fail "$what: no file was processed"
    while IFS= read -r src; do
      grep -qF "\"$src\"" "$pelmo_log" || grep -qF "\"${src##*\\}\"" "$pelmo_log" ||
        fail "$what: $src was not handed to the mailer"
      if [ -n "$moved" ]; then
        [ ! -e "$(linux_path "$src")" ] || fail "$what: $src was not moved"
        [ -f "$(linux_path "$moved\\${src##*\\}")" ] || fail "$what: $src is not in $moved"
      fi
    done < <(sed -n 's/^SRC: //p' <<<"$output")
    # " /s" inside the specification reaches the subfolder; an argument for
    # the mailer (a switch with a colon) reaches the mailer.
    if [[ " $all " =~ \ /s[\ \"] ]]; then
      grep -qF 'Outbox\Old\' "$pelmo_log" || fail "$what: the subfolder was not searched"
    fi
    local word words
    read -ra words <<<"$all"   # split without expanding wildcards
    for word in "${words[@]}"; do
      [[ $word == /*:* && $word != /move* ]] || continue
      grep -qF " $word " "$pelmo_log" || fail "$what: $word did not reach the mailer"
    done
  fi
  if [[ $all == *TARNET* ]]; then
    grep -q '^RunJob' "$mail/com.log" 2>/dev/null || fail "$what: the COM object did not run the job"
    [[ $output == *"Sent 3 messages."* ]] || fail "$what: no summary"$'\n'"$output"
  fi
  if [ ${#sample[@]} -gt 0 ]; then
    printf '%s\n' "${sample[@]}" > "$work/expected"
    printf '%s\n' "$output" | sed 's/ *$//' > "$work/actual"
    expect_file "$what: sample output" "$work/expected" "$work/actual"
  fi
}

# The batch file of README.txt's section on exit codes (the indented block
# that starts with "@echo off"), run as C:\Mail\send.bat: it ends with 0
# when everything was sent, also when started from C:\Windows\System32 as a
# scheduled task starts it, and takes its failure branch, ending with 1,
# both for Spindrel's -1 (which "if errorlevel 1" would miss) and for a
# TARNET job that the mailer does not accept. (The batch file tests with
# "if not", which works the same in Wine's cmd; Wine 8's cmd runs the
# command after "||" whatever the exit code, so "||" is not tried here.)
check_readme_batch() {
  local readme=$1
  tr -d '\r' < "$readme" | awk '/^    @echo off$/ { on = 1 } on && /^$/ { exit } on { print substr($0, 5) }' |
    sed 's/$/\r/' > "$work/send.bat"
  if ! grep -q '^Spindrel ' "$work/send.bat" || ! grep -q '^TARNET' "$work/send.bat"; then
    fail "README.txt: no batch file example with Spindrel and TARNET"
    return
  fi
  local case
  for case in sent from-system32 no-move-folder job-refused; do
    make_samples
    : > "$pelmo_log"
    cp "$work/send.bat" "$mail/send.bat"
    case $case in
      no-move-folder) rm -rf "$mail/Sent" ;;
      job-refused) printf 'accept=0\r\nerror=No recipients.\r\n' >> "$mail/Jobs/Monthly letter.txt" ;;
    esac
    if [ "$case" = from-system32 ]; then
      run_batch_in "$WINEPREFIX/drive_c/windows/system32" 'call C:\Mail\send.bat'
    else
      run_batch 'call C:\Mail\send.bat'
    fi
    local output
    output=$(tr -d '\r' < "$work/out")
    case $case in
      sent|from-system32)
        [ "$code" -eq 0 ] || fail "README batch file ($case): exit code $code"$'\n'"$output"
        [[ $output != *failed* ]] || fail "README batch file ($case) reports a failure"$'\n'"$output"
        [ -f "$mail/Sent/order 1001.txt" ] && [ ! -e "$mail/Outbox/order 1001.txt" ] ||
          fail "README batch file ($case): the orders were not sent and moved"$'\n'"$output"
        grep -q '^RunJob' "$mail/com.log" 2>/dev/null || fail "README batch file ($case): TARNET did not run the job" ;;
      no-move-folder)
        [ "$code" -eq 1 ] || fail "README batch file, Spindrel -1: exit code $code"$'\n'"$output"
        [[ $output == *"Spindrel failed with exit code -1."* ]] ||
          fail "README batch file, Spindrel -1: no failure line"$'\n'"$output"
        [ ! -e "$mail/com.log" ] || fail "README batch file, Spindrel -1: TARNET ran all the same" ;;
      job-refused)
        [ "$code" -eq 1 ] || fail "README batch file, job refused: exit code $code"$'\n'"$output"
        [[ $output == *"TARNET failed with exit code 3."* ]] || fail "README batch file, job refused: no failure line"$'\n'"$output" ;;
    esac
  done
  echo "   README.txt batch file run: sent (from C:\\Mail and from System32), Spindrel -1, TARNET job refused"
}

# The nightly task of README.txt's quick start (its first "schtasks /create"
# line): Wine has no Task Scheduler, so the command after /tr, with its \"
# read as schtasks reads them, runs from C:\Windows\System32, where a task
# starts. It must fit schtasks' 261 characters, end with 0, and hand over
# and move every order into its move folder.
check_readme_task() {
  local readme=$1 line task moved f
  line=$(tr -d '\r' < "$readme" | grep -m1 '^ *schtasks /create .* /sc daily .* /tr "' || true)
  [[ $line =~ /tr\ \"(.*)\"$ ]] || { fail "README.txt: no nightly task in the quick start"; return; }
  task=${BASH_REMATCH[1]//\\\"/\"}
  [ ${#task} -le 261 ] || fail "README.txt's nightly task: /tr holds ${#task} characters (at most 261)"
  [[ $task =~ /move\"([^\"]*)\" ]] && moved=${BASH_REMATCH[1]} || { fail "README.txt's nightly task moves nothing"; return; }
  make_samples
  : > "$pelmo_log"
  run_batch_in "$WINEPREFIX/drive_c/windows/system32" "$task"
  [ "$code" -eq 0 ] || fail "README.txt's nightly task ($task): exit code $code"$'\n'"$(cat "$work/out")"
  for f in "order 1001.txt" "order 1002.txt"; do
    grep -qF "$f" "$pelmo_log" || fail "README.txt's nightly task: $f was not handed to the mailer"
    [ -f "$(linux_path "$moved\\$f")" ] && [ ! -e "$mail/Outbox/$f" ] ||
      fail "README.txt's nightly task: $f is not in $moved"
  done
  echo "   README.txt's nightly task run from System32: $task"
}

# TARNET's banner, as printf reads it.
tarnet_banner="TARNET.EXE - Korvane Mailer Command Line Module\r\nCopyright (c) 2002-2024 Korvane Software. All rights reserved.\r\r\n\r\n"

# The banner and usage of Spindrel and TARNET.
check_usage() {
  run_program 'C:\Korvane\Spindrel.exe'
  printf '%s\r\n' "Spindrel $version - Korvane Mailer File Processing Utility" \
    "Copyright (c) 2009-2024 Korvane Software. All rights reserved." "" "Usage:" \
    'Spindrel filespec project [/attach] [/html] [/move"dir"] [/nologo] [/quiet] [/subject] [/text]' "" \
    "filespec The specification of files, each of which will launch a Pelmo project." \
    "project  The Korvane Mailer project to launch." \
    "/attach  The source file is attached to the email." \
    "/html    The source file is used for the HTML body." \
    "/move    Move the source files to the specified target directory." \
    "/nologo  Suppress logo banner." \
    "/quiet   Quiet mode - no banner or operation status." \
    "/subject The source filename should be put in the subject." \
    "/text    The source file is used for the Text Body." "" \
    "Any other arguments are passed directly to Korvane Mailer." > "$work/expected"
  expect_file "Spindrel banner and usage" "$work/expected" "$work/out"
  [ "$code" -eq 0 ] || fail "Spindrel usage: exit code $code"

  run_program 'C:\Korvane\TARNET.EXE'
  printf "$tarnet_banner%s" "Usage:  tarnet.exe [/noerr] [/nologo] [/nostats] [/nosum] [/q] filepath"$'\r\r\n\r\n' \
    > "$work/expected"
  printf '%s\r\n' "/noerr   Suppress output of error messages." \
    "/nologo  Suppress output of program banner." \
    "/nostats Suppress output of operation performance statistics." \
    "/nosum   Suppress output of operation summary." \
    "/q       Suppress all output." \
    "filepath The path and filename of the pseudo-project file." >> "$work/expected"
  expect_file "TARNET banner and usage" "$work/expected" "$work/out"
  [ "$code" -eq 0 ] || fail "TARNET usage: exit code $code"
}

# scheduler's silent runs and its start of the mailer, one Spindrel run, and
# one TARNET job against the stand-in COM server.
check_runs() {
  local drive=$WINEPREFIX/drive_c docs
  # scheduler: silent; without a schedule nothing starts, with a count of
  # one item it starts the mailer from its own folder.
  : > "$pelmo_log"
  run_program 'C:\Korvane\scheduler.exe'
  [ "$code" -eq 0 ] && [ ! -s "$work/out" ] || fail "scheduler without a schedule: exit $code, output $(cat "$work/out")"
  for docs in "$drive"/users/*/Documents; do
    [[ $docs == */Public/* ]] && continue
    mkdir -p "$docs/Korvane/10006"
    printf '<Schedule><Count>1</Count></Schedule>\r\n' > "$docs/Korvane/10006/schedule.xml"
  done
  run_program 'C:\Korvane\scheduler.exe'
  [ "$code" -eq 0 ] && [ ! -s "$work/out" ] || fail "scheduler: exit $code, output $(cat "$work/out")"
  local waited=0
  # scheduler does not wait for the mailer: wait (at most a minute) for its log line.
  until [ -s "$pelmo_log" ] || [ $waited -ge 600 ]; do sleep 0.1; waited=$((waited + 1)); done
  printf '"C:\\Korvane\\pelmo.exe" /sch /m\r\n' > "$work/expected"
  expect_file "scheduler's start of the mailer" "$work/expected" "$pelmo_log"

  # One Spindrel run: both files handed over and moved.
  : > "$pelmo_log"
  run_batch 'C:\Korvane\Spindrel.exe "C:\Mail\Outbox\order*.txt" Newsletter.kpj /attach /move"C:\Mail\Sent"'
  [ "$code" -eq 0 ] || fail "Spindrel run: exit code $code"
  local f
  {
    printf '%s\r\n' "Spindrel $version - Korvane Mailer File Processing Utility" \
      "Copyright (c) 2009-2024 Korvane Software. All rights reserved." ""
    for f in "order 1001.txt" "order 1002.txt"; do
      printf '%s\r\n' "SRC: C:\\Mail\\Outbox\\$f" \
        "CMD: C:\\Korvane\\pelmo.exe \"Newsletter.kpj\"  /attach\"C:\\Mail\\Outbox\\$f\" "
    done
  } > "$work/expected"
  # The files may come in either order; compare the lines sorted.
  sort "$work/expected" > "$work/expected.sorted"
  sort "$work/out" > "$work/out.sorted"
  expect_file "Spindrel run" "$work/expected.sorted" "$work/out.sorted"
  for f in "order 1001.txt" "order 1002.txt"; do
    grep -qxF "C:\\Korvane\\pelmo.exe \"Newsletter.kpj\"  /attach\"C:\\Mail\\Outbox\\$f\" "$'\r' "$pelmo_log" ||
      fail "Spindrel run: the mailer did not get $f"
    [ ! -e "$mail/Outbox/$f" ] && [ -f "$mail/Sent/$f" ] || fail "Spindrel run: $f was not moved"
  done

  # TARNET against the stand-in COM server of its bitness, registered here.
  local view=()
  [ "$arch" = x86 ] && view=(/reg:32)
  local key='HKCR\CLSID\{80FA9B80-382E-4A30-A4F6-0FE56CA9B3F0}\InprocServer32'
  "$SG_WINE" reg add "$key" /ve /d 'C:\Standin\mailer_com.dll' /f "${view[@]}" >/dev/null 2>&1 &&
    "$SG_WINE" reg add "$key" /v ThreadingModel /d Apartment /f "${view[@]}" >/dev/null 2>&1 ||
    fail "the stand-in COM server could not be registered"
  run_batch 'C:\Korvane\TARNET.EXE "C:\Mail\Jobs\Monthly letter.txt"'
  printf "$tarnet_banner%s" $'Sent 3 messages.\r\nElapsed: 2 s\r\n' > "$work/expected"
  expect_file "TARNET job" "$work/expected" "$work/out"
  [ "$code" -eq 0 ] || fail "TARNET job: exit code $code"
  grep -q "^LoadJob C:\\\\Mail\\\\Jobs\\\\Monthly letter.txt" "$mail/com.log" ||
    fail "TARNET job: the COM object did not load the job"
}

check_wine() {
  local zip=$1
  sg_wine_start
  trap clean_up EXIT
  local drive=$WINEPREFIX/drive_c
  app=$drive/Korvane
  mail=$drive/Mail
  pelmo_log=$mail/pelmo.log
  mkdir -p "$app" "$drive/Standin"
  # Drive D: on another volume (/dev/shm where there is one), so that a move
  # there is a copy and a removal, as between two disks.
  ddrive=$(mktemp -d /dev/shm/sg-drive-d.XXXXXX 2>/dev/null || mktemp -d "$work/drive-d.XXXXXX")
  ln -sfn "$ddrive" "$WINEPREFIX/dosdevices/d:"
  unzip -q "$zip" -d "$app"
  # The stand-ins of the archive's architecture: the mailer beside the
  # programs, its COM server in a folder of its own.
  cp "$SG_BUILD/$arch/bin/pelmo.exe" "$app/"
  cp "$SG_BUILD/$arch/bin/mailer_com.dll" "$drive/Standin/"
  export PELMO_LOG='C:\Mail\pelmo.log' WINEPATH='C:\Korvane'
  make_samples
  # Documents is a link to the Linux home folder in a new prefix: make it a
  # folder of the prefix.
  local docs
  for docs in "$drive"/users/*/Documents; do
    [[ $docs == */Public/* ]] && continue
    rm -rf "$docs"
    mkdir -p "$docs"
  done
  check_usage
  check_runs
  check_readme_examples "$app/README.txt"
  check_readme_batch "$app/README.txt"
  check_readme_task "$app/README.txt"
  sg_wine_stop
  rm -rf "$ddrive"
  ddrive=
}

for arch in x86 x64; do
  zip=$SG_ROOT/dist/spindrel-$version-$arch.zip
  echo "== from the archive, $arch: $(basename "$zip")"
  if [ ! -f "$zip" ]; then
    fail "$zip was not made"
    continue
  fi
  unpacked=$work/unpacked-$arch
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  check_static "$zip" "$unpacked"
  if [ "$arch" = x86 ] && [ ! -x "$SG_WINE32" ]; then
    fail "no 32-bit Wine loader at $SG_WINE32 (scripts/setup.sh makes it)"
    continue
  fi
  check_wine "$zip"
done
rm -rf "$work"
if [ $failures -ne 0 ]; then
  echo "from the archives: $failures check(s) failed"
  exit 1
fi
echo "from the archives: all checks passed"
