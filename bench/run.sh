#!/usr/bin/env bash
# Benchmarks of Spindrel against bare programs doing the same work, under
# Wine, for x64 and x86. Prints one table of ratios per architecture
# (Spindrel / reference; below 1 means Spindrel is faster). Not part of the
# test run.
#
#   bash bench/run.sh              every case except the 1,000,000-file tree,
#                                  x64 and x86 (under 15 minutes)
#   bash bench/run.sh --arch x86   one architecture (x86, x64 or both)
#   bash bench/run.sh --big        also the 1,000,000-file tree (about 1 GB of
#                                  inodes under $SG_BENCH_DATA, made once)
#   bash bench/run.sh --runs 5     timed runs per command of the hyperfine
#                                  cases (default 3)
#   bash bench/run.sh --rounds 40  rounds of the per-file loops (default 20)
#   bash bench/run.sh --containers also the container micro-benchmark
#   bash bench/run.sh --loops-only only the per-file loops (no trees of the
#                                  walks are made, no walk or start-up timed)
#   bash bench/run.sh --cpu 3      the processor the timed programs run on
#                                  (default the last one allowed; none: any)
#
# SG_BUILD picks the build folder (default build-bench beside the sources);
# SG_BENCH_DATA the folder of the generated trees (default /tmp/sg-bench),
# which are made once and reused; SG_BENCH_SHM the folder on another volume
# for the move across volumes (default /dev/shm/<name of SG_BENCH_DATA>).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export SG_BUILD=${SG_BUILD:-$root/build-bench}
data=${SG_BENCH_DATA:-/tmp/sg-bench}
shm=${SG_BENCH_SHM:-/dev/shm/$(basename "$data")}
big=0
runs=3
rounds=20
containers=0
loops_only=0
cpu=last
arches="x64 x86"
while [ $# -gt 0 ]; do
  case $1 in
    --big) big=1 ;;
    --runs) runs=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --containers) containers=1 ;;
    --loops-only) loops_only=1 ;;
    --cpu) cpu=$2; shift ;;
    --arch)
      case ${2:-} in
        x86|x64) arches=$2 ;;
        both) arches="x64 x86" ;;
        *) echo "--arch takes x86, x64 or both" >&2; exit 2 ;;
      esac
      shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
source "$root/scripts/common.sh"

# --- Tools -------------------------------------------------------------------
# setup.sh installs what the build needs and, where the kernel refuses
# 32-bit programs, the emulator the x86 build runs under; it only checks
# when everything is there.
bash "$SG_ROOT/scripts/setup.sh" >&2
sg_wine_pick
if [[ " $arches " == *" x86 "* && $SG_X86_HOW == refused* ]]; then
  echo "x86 cannot run here: $SG_X86_HOW; measure x64 alone with --arch x64" >&2
  exit 1
fi
if ! command -v hyperfine >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y hyperfine >/dev/null
fi
[ -x /usr/bin/time ] || DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null

# --- Build -------------------------------------------------------------------
# build_arch <arch>: Spindrel, the stand-in mailer and containers_bench in
# $SG_BUILD/<arch>, copied to $data/bin/<arch>, and the reference programs of
# this folder compiled there with the same cross compiler.
build_arch() {
  local arch=$1 bin work cxx
  if [ ! -f "$SG_BUILD/$arch/build.ninja" ]; then
    cmake -S "$SG_ROOT" -B "$SG_BUILD/$arch" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$SG_ROOT/cmake/mingw.cmake" -DSG_ARCH=$arch \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$SG_BUILD/$arch" --target Spindrel pelmo containers_bench >/dev/null
  bin=$SG_BUILD/$arch/bin
  work=$data/bin/$arch
  mkdir -p "$work/nomailer" "$work/mailer"
  local triple=x86_64-w64-mingw32
  [ "$arch" = x86 ] && triple=i686-w64-mingw32
  # Spindrel is timed as the zips ship it: stripped of its debugging
  # information. Wine reads a program's sections into the process's private
  # memory, and with the build's 3.5 MB of debugging sections loaded every
  # start of the mailer took longer: about 1.5 % of the per-file loop.
  cp "$bin/Spindrel.exe" "$work/nomailer/"
  "$triple-strip" --strip-all "$work/nomailer/Spindrel.exe"
  cp "$work/nomailer/Spindrel.exe" "$bin/pelmo.exe" "$work/mailer/"
  cxx="$triple-g++"
  cxx="$cxx -O2 -static -municode -Wall -Wextra -Werror"
  $cxx -o "$work/bare_walker.exe" "$root/bench/bare_walker.cpp" -luser32
  $cxx -o "$work/bare_loop.exe" "$root/bench/bare_loop.cpp"
  $cxx -DSAME_DLLS -o "$work/bare_loop_dlls.exe" "$root/bench/bare_loop.cpp" \
    -lshlwapi -lshell32 -luser32 -ladvapi32
  echo "$cxx" > "$work/cxx"
}
for arch in $arches; do build_arch $arch; done

# --- Trees, made once --------------------------------------------------------
n=50   # files of the per-file loops
mk() { python3 "$root/bench/make_tree.py" "$@"; }
if [ $loops_only = 0 ]; then
  mk tree "$data/tree100k" 100000
  mk numbered "$data/numbered50k" 50000
  mk numbered "$data/numbered200k" 200000
  if [ $big = 1 ]; then mk tree "$data/tree1m" 1000000; fi
fi
mk flat "$data/loop$n" $n
mk flat "$data/loopmove$n" $n
# The files moved to another volume have contents to copy: 64 KiB each.
vsize=65536
mk flat "$data/loopvol$n" $n $vsize
mkdir -p "$data/loopmove$n-sent" "$shm/loopvol$n-sent"
if [ "$(stat -c %d "$data/loopvol$n")" = "$(stat -c %d "$shm/loopvol$n-sent")" ]; then
  echo "$shm is on the volume of $data: set SG_BENCH_SHM to a folder on another one" >&2
  exit 1
fi

# Everything timed runs on one processor: Wine's server, the programs it
# starts and the tools that time them. Spread over the processors of this
# virtual machine, a loop of 50 starts took about 1.0 s in some runs and
# 2.1 s in others, the two levels mixed from one run to the next, far more
# than the differences measured; on one processor the levels were gone and
# the runs varied about half as much. Load from other work then falls on
# the two commands of a pair alike. The builds above are not held to it.
if [ "$cpu" = last ]; then
  cpu=$(taskset -cp $$ | sed 's/.*: *//; s/.*[,-]//')
fi
where="on any processor"
if [ "$cpu" != none ]; then
  taskset -cp "$cpu" $$ >/dev/null
  where="on processor $cpu"
fi
sg_wine_start
win() { echo "Z:${1//\//\\}"; }   # the Windows form of a Linux path

# --- The cases of one architecture -------------------------------------------
# Each reads the architecture's globals: W (the Wine loader of that
# bitness), work (its programs), results (its results folder).

# time_cases <name> <hyperfine options>... -- <command>...: hyperfine without
# a shell, the commands run in turn; output goes to /dev/null. Spindrel
# without a mailer ends with -1 after expanding, so failures are ignored.
time_cases() {
  local name=$1 options=()
  shift
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  hyperfine -N -i "${options[@]}" --style none --export-json "$results/$name.json" \
    "$@" >/dev/null
}
# timed_cases <name> <command>...: $runs runs after one warm-up run each.
timed_cases() {
  local name=$1
  shift
  time_cases "$name" --warmup 1 --runs "$runs" -- "$@"
}
# peak <name> <command>...: the largest resident set of the Wine process, KiB.
peak() {
  local name=$1; shift
  /usr/bin/time -f %M -o "$results/$name.peak" "$@" >/dev/null 2>&1 || true
}

# The start-up reference prints exactly what "Spindrel /?" prints.
startup_reference() {
  "$W" "$work/nomailer/Spindrel.exe" /? > "$work/usage.txt" || true
  python3 - "$work/usage.txt" "$work/usage_text.h" <<'EOF'
import sys
text = open(sys.argv[1], 'rb').read()
body = ''.join('\\x%02x' % b for b in text)
open(sys.argv[2], 'w').write('const char kUsageText[] = "%s";\n' % body)
EOF
  $(cat "$work/cxx") -I"$work" -o "$work/minimal_console.exe" "$root/bench/minimal_console.cpp" \
    -lshlwapi -lshell32 -luser32 -ladvapi32
  "$W" "$work/minimal_console.exe" > "$work/usage2.txt"
  cmp -s "$work/usage.txt" "$work/usage2.txt" ||
    { echo "the start-up reference prints other text" >&2; exit 1; }
}

expansion() {   # <label> <tree folder>
  local label=$1 tree
  tree=$(win "$2")
  # One line with two parts: the whole tree, then one of its parts again
  # (its files are reported as repeated).
  local filespec="$tree\\*.txt;Scans\\*.txt /s"
  timed_cases "$label" \
    "$W $work/nomailer/Spindrel.exe '$filespec' proj" \
    "$W $work/bare_walker.exe '$filespec'"
  # The command interpreter takes four times as long: one run, after the
  # runs above have filled the caches.
  time_cases "$label-cmd" --runs 1 -- \
    "$W cmd /c dir /s /b '$tree\\*.txt' & dir /s /b '$tree\\Scans\\*.txt'"
  peak "$label-spindrel" "$W" "$work/nomailer/Spindrel.exe" "$filespec" proj
  peak "$label-bare" "$W" "$work/bare_walker.exe" "$filespec"
}

# The same line with a move folder inside the tree (a folder of 312 files
# under Scans, as if already sent): Spindrel compares every subfolder's
# creation time and name with the move folder's and leaves that folder out;
# the bare walker leaves it out by comparing full paths.
expansion_move() {   # <label> <tree folder>
  local label=$1 tree
  tree=$(win "$2")
  local filespec="$tree\\*.txt;Scans\\*.txt /s"
  local sent="$tree\\Scans\\2005\\Übergabe 1"
  timed_cases "$label" \
    "$W $work/nomailer/Spindrel.exe '$filespec' proj '/move$sent'" \
    "$W $work/bare_walker.exe '$filespec' '$sent'"
}

walks() {
  expansion tree100k "$data/tree100k"
  expansion_move tree100k-move "$data/tree100k"
  if [ $big = 1 ]; then
    expansion tree1m "$data/tree1m"
    expansion_move tree1m-move "$data/tree1m"
  fi
  local n50 n200
  n50=$(win "$data/numbered50k")
  n200=$(win "$data/numbered200k")
  timed_cases numbered \
    "$W $work/nomailer/Spindrel.exe '$n50\\*.txt /s' proj" \
    "$W $work/nomailer/Spindrel.exe '$n200\\*.txt /s' proj" \
    "$W $work/bare_walker.exe '$n50\\*.txt /s'" \
    "$W $work/bare_walker.exe '$n200\\*.txt /s'"
  timed_cases twice \
    "$W $work/nomailer/Spindrel.exe '$n200\\*.txt /s' proj" \
    "$W $work/nomailer/Spindrel.exe '$n200\\*.txt;*.txt /s' proj" \
    "$W $work/bare_walker.exe '$n200\\*.txt /s'" \
    "$W $work/bare_walker.exe '$n200\\*.txt;*.txt /s'"
  time_cases startup --warmup 3 --runs $((runs * 10)) -- \
    "$W $work/nomailer/Spindrel.exe /?" \
    "$W $work/minimal_console.exe"
}

source "$root/bench/loops.sh"

for arch in $arches; do
  W=$SG_WINE
  how=natively
  if [ "$arch" = x86 ]; then W=$SG_WINE32; how=$SG_X86_HOW; fi
  work=$data/bin/$arch
  results=$data/results/$arch
  rm -rf "$results"
  mkdir -p "$results"
  echo "$arch: timing (hyperfine: $runs runs after one warm-up per command;" \
    "loops: $rounds rounds)..." >&2
  if [ $loops_only = 0 ]; then
    startup_reference
    walks
  fi
  loops
  {
    echo "$arch, $how, $where of $(nproc --all)"
    python3 "$root/bench/table.py" "$results" "$big" "$loops_only"
    if [ $containers = 1 ]; then
      echo
      "$W" "$SG_BUILD/$arch/bin/containers_bench.exe"
    fi
    echo
  } | tee "$data/results/table-$arch.txt"
done
