#!/usr/bin/env bash
# Benchmarks of Spindrel against bare programs doing the same work, under
# Wine, x64. Prints one table of ratios (Spindrel / reference; below 1 means
# Spindrel is faster). Not part of the test run.
#
#   bash bench/run.sh            every case except the 1,000,000-file tree
#   bash bench/run.sh --big      also the 1,000,000-file tree (about 1 GB of
#                                inodes under $SG_BENCH_DATA, made once)
#   bash bench/run.sh --runs 5   timed runs per command (default 5)
#   bash bench/run.sh --containers   also the container micro-benchmark
#
# SG_BUILD picks the build folder (default build-bench beside the sources);
# SG_BENCH_DATA the folder of the generated trees (default /tmp/sg-bench),
# which are made once and reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export SG_BUILD=${SG_BUILD:-$root/build-bench}
data=${SG_BENCH_DATA:-/tmp/sg-bench}
big=0
runs=5
containers=0
while [ $# -gt 0 ]; do
  case $1 in
    --big) big=1 ;;
    --runs) runs=$2; shift ;;
    --containers) containers=1 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
source "$root/scripts/common.sh"

# --- Tools -------------------------------------------------------------------
if ! command -v hyperfine >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y hyperfine >/dev/null
fi
[ -x /usr/bin/time ] || DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null

# --- Build (x64 only: this machine's kernel cannot run the x86 build) --------
if [ ! -f "$SG_BUILD/x64/build.ninja" ]; then
  cmake -S "$SG_ROOT" -B "$SG_BUILD/x64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$SG_ROOT/cmake/mingw.cmake" -DSG_ARCH=x64 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$SG_BUILD/x64" --target Spindrel pelmo containers_bench >/dev/null
bin=$SG_BUILD/x64/bin
work=$data/bin
mkdir -p "$work/nomailer" "$work/mailer"
cp "$bin/Spindrel.exe" "$work/nomailer/"
cp "$bin/Spindrel.exe" "$bin/pelmo.exe" "$work/mailer/"
cxx="x86_64-w64-mingw32-g++ -O2 -static -municode -Wall -Wextra -Werror"
$cxx -o "$work/bare_walker.exe" "$root/bench/bare_walker.cpp" -luser32
$cxx -o "$work/bare_loop.exe" "$root/bench/bare_loop.cpp"
$cxx -DSAME_DLLS -o "$work/bare_loop_dlls.exe" "$root/bench/bare_loop.cpp" \
  -lshlwapi -lshell32 -luser32 -ladvapi32

# --- Trees, made once --------------------------------------------------------
mk() { python3 "$root/bench/make_tree.py" "$@"; }
mk tree "$data/tree100k" 100000
mk numbered "$data/numbered50k" 50000
mk numbered "$data/numbered200k" 200000
mk flat "$data/loop50" 50
mk flat "$data/loopmove50" 50
mkdir -p "$data/loopmove50-sent"
[ $big = 1 ] && mk tree "$data/tree1m" 1000000

sg_wine_start
W=$SG_WINE
win() { echo "Z:${1//\//\\}"; }   # the Windows form of a Linux path

# The start-up reference prints exactly what "Spindrel /?" prints.
"$W" "$work/nomailer/Spindrel.exe" /? > "$work/usage.txt" || true
python3 - "$work/usage.txt" "$work/usage_text.h" <<'EOF'
import sys
text = open(sys.argv[1], 'rb').read()
body = ''.join('\\x%02x' % b for b in text)
open(sys.argv[2], 'w').write('const char kUsageText[] = "%s";\n' % body)
EOF
$cxx -I"$work" -o "$work/minimal_console.exe" "$root/bench/minimal_console.cpp" \
  -lshlwapi -lshell32 -luser32 -ladvapi32
"$W" "$work/minimal_console.exe" > "$work/usage2.txt"
cmp -s "$work/usage.txt" "$work/usage2.txt" || { echo "the start-up reference prints other text" >&2; exit 1; }

results=$data/results
rm -rf "$results"
mkdir -p "$results"
# time_cases <name> <command>...: hyperfine without a shell, the commands
# run in turn, one warm-up each; output goes to /dev/null. Spindrel without a mailer ends with -1
# after expanding, so failures are ignored.
time_cases() {
  local name=$1; shift
  hyperfine -N -i --warmup 1 --runs "$runs" --style none --export-json "$results/$name.json" \
    "$@" >/dev/null
}
# peak <name> <command>...: the largest resident set of the Wine process, KiB.
peak() {
  local name=$1; shift
  /usr/bin/time -f %M -o "$results/$name.peak" "$@" >/dev/null 2>&1 || true
}

expansion() {   # <label> <tree folder>
  local label=$1 tree
  tree=$(win "$2")
  # One line with two parts: the whole tree, then one of its parts again
  # (its files are reported as repeated).
  local filespec="$tree\\*.txt;Scans\\*.txt /s"
  time_cases "$label" \
    "$W $work/nomailer/Spindrel.exe '$filespec' proj" \
    "$W $work/bare_walker.exe '$filespec'" \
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
  time_cases "$label" \
    "$W $work/nomailer/Spindrel.exe '$filespec' proj '/move$sent'" \
    "$W $work/bare_walker.exe '$filespec' '$sent'"
}

echo "Timing (hyperfine, $runs runs after one warm-up per command)..." >&2
expansion tree100k "$data/tree100k"
expansion_move tree100k-move "$data/tree100k"
if [ $big = 1 ]; then
  expansion tree1m "$data/tree1m"
  expansion_move tree1m-move "$data/tree1m"
fi
n50=$(win "$data/numbered50k")
n200=$(win "$data/numbered200k")
time_cases numbered \
  "$W $work/nomailer/Spindrel.exe '$n50\\*.txt /s' proj" \
  "$W $work/nomailer/Spindrel.exe '$n200\\*.txt /s' proj" \
  "$W $work/bare_walker.exe '$n50\\*.txt /s'" \
  "$W $work/bare_walker.exe '$n200\\*.txt /s'"
time_cases twice \
  "$W $work/nomailer/Spindrel.exe '$n200\\*.txt /s' proj" \
  "$W $work/nomailer/Spindrel.exe '$n200\\*.txt;*.txt /s' proj" \
  "$W $work/bare_walker.exe '$n200\\*.txt /s'" \
  "$W $work/bare_walker.exe '$n200\\*.txt;*.txt /s'"
# The per-file loops run over 50 files, in many short rounds (below).
n=50
loop=$(win "$data/loop$n")
mailer=$(win "$work/mailer/pelmo.exe")
# The loop with a move into a folder of the same volume. Every timed run
# starts from the same files: they are put back before it.
loopm=$(win "$data/loopmove$n")
sentm=$(win "$data/loopmove$n-sent")
putback() { mv -f "$data/loopmove$n-sent/"*.txt "$data/loopmove$n/" 2>/dev/null || true; }
moved_count() { find "$data/loopmove$n-sent" -name '*.txt' | wc -l; }
# Both commands must really move every file.
check_moved() {
  putback
  "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
  local moved
  moved=$(moved_count)
  [ "$moved" = $n ] || { echo "moved $moved of $n files: $*" >&2; exit 1; }
}
check_moved "$W" "$work/mailer/Spindrel.exe" "$loopm\\*.txt" proj /attach "/move$sentm"
check_moved "$W" "$work/bare_loop.exe" move "$mailer" "$loopm" $n "$sentm"
# Runs of starts move by 5 to 10 % from one run to the next on a shared
# machine, more than the difference measured, and drift over minutes. The
# loop commands are therefore timed in short rounds, each running every
# command once, in turn and in the reverse order every other round, and
# each Spindrel time is compared with the reference's of the same round.
# wall <command>...: the seconds the command took, output to /dev/null.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}
# The loop commands, one function each.
run_direct() { "$W" "$work/bare_loop.exe" direct "$mailer" "$loop" $n; }
run_plain() { "$W" "$work/mailer/Spindrel.exe" "$loop\\*.txt" proj /attach; }
run_dlls() { "$W" "$work/bare_loop_dlls.exe" direct "$mailer" "$loop" $n; }
run_baremove() { "$W" "$work/bare_loop.exe" move "$mailer" "$loopm" $n "$sentm"; }
run_moving() { "$W" "$work/mailer/Spindrel.exe" "$loopm\\*.txt" proj /attach "/move$sentm"; }
run_dllsmove() { "$W" "$work/bare_loop_dlls.exe" move "$mailer" "$loopm" $n "$sentm"; }
# group <round> <name> <name> <name>: runs the three commands in the order
# of the round; their times in t_<name>, the files then moved in moved_<name>.
group() {
  local round=$1 i
  shift
  local names=("$@") order=(0 1 2)
  [ $((round % 2)) = 0 ] && order=(2 1 0)
  for i in "${order[@]}"; do
    putback
    printf -v "t_${names[$i]}" '%s' "$(wall "run_${names[$i]}")"
    printf -v "moved_${names[$i]}" '%s' "$(moved_count)"
  done
}
loop_rounds=$((runs * 4))
: > "$results/loop.rounds"
cmdloop=$(wall "$W" "$work/bare_loop.exe" cmd "$mailer" "$loop" $n)
for ((round = 1; round <= loop_rounds; round++)); do
  group $round direct plain dlls
  group $round baremove moving dllsmove
  if [ "$moved_baremove $moved_moving $moved_dllsmove" = "$n $n $n" ]; then
    echo "$t_plain $t_direct $t_moving $t_baremove $cmdloop $t_dlls $t_dllsmove" >> "$results/loop.rounds"
  else
    # A loop that stopped early has no time to compare.
    echo "round $round left out: files moved: $moved_baremove $moved_moving $moved_dllsmove" >&2
  fi
done
time_cases startup \
  "$W $work/nomailer/Spindrel.exe /?" \
  "$W $work/minimal_console.exe"

python3 - "$results" "$big" <<'EOF'
import json, os, sys
results, big = sys.argv[1], sys.argv[2] == '1'
def times(name):
    with open(os.path.join(results, name + '.json')) as f:
        return [r['median'] for r in json.load(f)['results']]
def cpu(name):
    # Mean processor time (user + system) of the Wine process: less disturbed
    # by other load than the wall time.
    with open(os.path.join(results, name + '.json')) as f:
        return [r['user'] + r['system'] for r in json.load(f)['results']]
def peak(name):
    try:
        return int(open(os.path.join(results, name + '.peak')).read().split()[-1])
    except (OSError, ValueError, IndexError):
        return None
rows = []
def row(work, ratio, target, note=''):
    ok = '' if target is None else ('yes' if ratio <= target else 'NO')
    rows.append((work, '%.2f' % ratio, '' if target is None else '<= %.2f' % target, ok, note))
for label, files in [('tree100k', '100,000'), ('tree1m', '1,000,000')]:
    if label == 'tree1m' and not big:
        continue
    sp, bare, cmd = times(label)
    row('expansion, %s files: Spindrel / bare walker (wall)' % files, sp / bare, 1.10,
        '%.2f s / %.2f s' % (sp, bare))
    csp, cbare = cpu(label)[:2]
    row('expansion, %s files: Spindrel / bare walker (cpu)' % files, csp / cbare, None,
        '%.2f s / %.2f s' % (csp, cbare))
    ps, pb = peak(label + '-spindrel'), peak(label + '-bare')
    if ps and pb:
        row('expansion, %s files: peak memory / bare walker' % files, ps / pb, 1.20,
            '%d / %d MiB' % (ps // 1024, pb // 1024))
    row('expansion, %s files: Spindrel / cmd /c dir /s /b' % files, sp / cmd, 1.00,
        '%.2f s / %.2f s' % (sp, cmd))
    sp, bare = times(label + '-move')
    row('expansion, %s files, move folder inside: / bare walker (wall)' % files, sp / bare, 1.10,
        '%.2f s / %.2f s' % (sp, bare))
    csp, cbare = cpu(label + '-move')
    row('expansion, %s files, move folder inside: / bare walker (cpu)' % files, csp / cbare, None,
        '%.2f s / %.2f s' % (csp, cbare))
if big:
    row('growth 100,000 -> 1,000,000 files (Spindrel)', times('tree1m')[0] / times('tree100k')[0], 11.0)
    row('growth 100,000 -> 1,000,000 files (bare walker)', times('tree1m')[1] / times('tree100k')[1], None)
n50, n200, b50, b200 = times('numbered')
row('numbered names 50,000 -> 200,000', n200 / n50, 4.4, '%.2f s / %.2f s' % (n200, n50))
row('  the same for the bare walker', b200 / b50, None, '%.2f s / %.2f s' % (b200, b50))
once, twice, bonce, btwice = times('twice')
row('200,000 files named twice / once (200,000 notices)', twice / once, 1.3,
    '%.2f s / %.2f s' % (twice, once))
row('  the same for the bare walker (the second walk itself)', btwice / bonce, None,
    '%.2f s / %.2f s' % (btwice, bonce))
# The loop rounds: Spindrel, bare loop, Spindrel with /move, bare loop with
# MoveFileExW, the loop through cmd /c (timed once), and the two bare loops
# with Spindrel's DLLs loaded.
rounds = [[float(x) for x in line.split()]
          for line in open(os.path.join(results, 'loop.rounds')) if line.strip()]
def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2
def mean_interval(values):
    # The mean and the half-width of its 95 % interval (normal approximation).
    m = sum(values) / len(values)
    if len(values) < 2:
        return m, 0.0
    var = sum((v - m) ** 2 for v in values) / (len(values) - 1)
    return m, 1.96 * (var / len(values)) ** 0.5
print('per-file loops: %d rounds of 50 files; ratio = median of the rounds' % len(rounds))
for label, a, b, target in [
        ('per-file loop, 50 files: Spindrel / bare CreateProcessW loop', 0, 1, 1.03),
        ('  the same, bare loop with the same DLLs', 0, 5, 1.03),
        ('per-file loop with /move, 50 files: / bare loop + MoveFileExW', 2, 3, 1.03),
        ('  the same, bare loop with the same DLLs', 2, 6, 1.03),
        ('bare loop with the same DLLs / without them', 5, 1, None)]:
    ratios = [r[a] / r[b] for r in rounds]
    m, half = mean_interval(ratios)
    row(label, median(ratios), target,
        '%.2f s / %.2f s, mean %.3f +- %.3f' % (median([r[a] for r in rounds]),
                                              median([r[b] for r in rounds]), m, half))
row('per-file loop, 50 files: Spindrel / cmd /c per file (once)',
    rounds[0][0] / rounds[0][4], None, '%.2f s / %.2f s' % (rounds[0][0], rounds[0][4]))
sp, minimal = times('startup')
row('start-up: Spindrel /? / minimal program, same DLLs', sp / minimal, 1.10,
    '%.3f s / %.3f s' % (sp, minimal))
widths = [max(len(r[i]) for r in rows + [('work', 'ratio', 'target', 'met', 'medians')]) for i in range(5)]
def show(r):
    print('  '.join(r[i].ljust(widths[i]) if i in (0, 4) else r[i].rjust(widths[i]) for i in range(5)))
show(('work', 'ratio', 'target', 'met', 'medians'))
show(tuple('-' * w for w in widths))
for r in rows:
    show(r)
EOF

if [ $containers = 1 ]; then
  echo
  "$W" "$bin/containers_bench.exe"
fi
