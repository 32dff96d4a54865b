# shellcheck shell=bash
# The per-file loops of bench/run.sh, sourced by it: Spindrel over $n files
# with the stand-in mailer beside it, plain, with /move into a folder of the
# same volume and with /move to another volume, each against a bare loop
# doing the same work. Reads run.sh's globals (W, work, results, data, shm,
# n, vsize, rounds) and writes $results/loop.rounds, one line per round kept.
#
# Runs of starts move by 5 to 10 % from one run to the next on a shared
# machine, more than the differences measured, and drift over minutes. The
# loop commands are therefore timed in short rounds. Each Spindrel command
# runs right beside its references, in turn and in the reverse order every
# other round, and each of its times is compared with the reference's of
# the same round; the table gives the median of those ratios. A round in
# which any command failed or left a file unmoved is left out, with a line
# saying which command and why.

mailer_win() { win "$work/mailer/pelmo.exe"; }
# Every timed run starts from the same files: the moved ones are put back.
putback() {
  mv -f "$data/loopmove$n-sent/"*.txt "$data/loopmove$n/" 2>/dev/null || true
  mv -f "$shm/loopvol$n-sent/"*.txt "$data/loopvol$n/" 2>/dev/null || true
}
# moved <folder>: the files of the full size in the folder.
moved() {
  local size=0
  [ "$1" = "$shm/loopvol$n-sent" ] && size=$vsize
  find "$1" -name '*.txt' -size "${size}c" | wc -l
}

# The loop commands, one function each.
run_direct() { "$W" "$work/bare_loop.exe" direct "$(mailer_win)" "$(win "$data/loop$n")" $n; }
run_dlls() { "$W" "$work/bare_loop_dlls.exe" direct "$(mailer_win)" "$(win "$data/loop$n")" $n; }
run_plain() { "$W" "$work/mailer/Spindrel.exe" "$(win "$data/loop$n")\\*.txt" proj /attach; }
run_dllsmove() {
  "$W" "$work/bare_loop_dlls.exe" move "$(mailer_win)" "$(win "$data/loopmove$n")" $n \
    "$(win "$data/loopmove$n-sent")"
}
run_moving() {
  "$W" "$work/mailer/Spindrel.exe" "$(win "$data/loopmove$n")\\*.txt" proj /attach \
    "/move$(win "$data/loopmove$n-sent")"
}
run_dllscopy() {
  "$W" "$work/bare_loop_dlls.exe" copy "$(mailer_win)" "$(win "$data/loopvol$n")" $n \
    "$(win "$shm/loopvol$n-sent")"
}
run_volmoving() {
  "$W" "$work/mailer/Spindrel.exe" "$(win "$data/loopvol$n")\\*.txt" proj /attach \
    "/move$(win "$shm/loopvol$n-sent")"
}
# The folder each command moves into; none for the loops that move nothing.
declare -A sent_of=([dllsmove]=loopmove [moving]=loopmove [dllscopy]=loopvol [volmoving]=loopvol)
sent_folder() {
  case ${sent_of[$1]:-} in
    loopmove) echo "$data/loopmove$n-sent" ;;
    loopvol) echo "$shm/loopvol$n-sent" ;;
  esac
}

# timed <name>: runs run_<name> from put-back files; its seconds in
# t_<name>. A failure, or a file it did not move, is added to $bad.
timed() {
  local name=$1 start end rc=0 folder count
  putback
  start=$(date +%s.%N)
  "run_$name" >/dev/null 2>"$results/$name.err" || rc=$?
  end=$(date +%s.%N)
  printf -v "t_$name" '%s' "$(echo "$start $end" | awk '{printf "%.3f", $2 - $1}')"
  [ $rc = 0 ] || bad+=" $name: exit code $rc $(head -c 200 "$results/$name.err");"
  folder=$(sent_folder "$name")
  if [ -n "$folder" ]; then
    count=$(moved "$folder")
    [ "$count" = $n ] || bad+=" $name: moved $count of $n files;"
  fi
}
# group <round> <name>...: the commands in turn, in the reverse order in
# even rounds.
group() {
  local round=$1 i
  shift
  local names=("$@")
  if [ $((round % 2)) = 0 ]; then
    for ((i = ${#names[@]} - 1; i >= 0; i--)); do timed "${names[$i]}"; done
  else
    for ((i = 0; i < ${#names[@]}; i++)); do timed "${names[$i]}"; done
  fi
}

# Every moving command must move all the files before anything is timed.
# Under Wine a start is refused now and then (ERROR_INTERNAL_ERROR, 1359,
# about once in a few thousand starts even on a quiet machine), which
# stops a loop early: a command is tried up to three times.
check_moves() {
  local name attempt
  for name in dllsmove moving dllscopy volmoving; do
    for attempt in 1 2 3; do
      bad=
      timed "$name"
      [ -n "$bad" ] || break
      echo "check of the moving loops, attempt $attempt:$bad" >&2
    done
    if [ -n "$bad" ]; then
      echo "a loop does not move every file:$bad" >&2
      exit 1
    fi
  done
  putback
}

loops() {
  local round
  check_moves
  : > "$results/loop.rounds"
  # The loop through cmd /c: three times as long per start, once.
  bad=
  putback
  local start end
  start=$(date +%s.%N)
  "$W" "$work/bare_loop.exe" cmd "$(mailer_win)" "$(win "$data/loop$n")" $n >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f\n", $2 - $1}' > "$results/cmdloop"
  for ((round = 1; round <= rounds; round++)); do
    bad=
    group $round direct plain dlls
    group $round dllsmove moving
    group $round dllscopy volmoving
    if [ -z "$bad" ]; then
      echo "plain=$t_plain direct=$t_direct dlls=$t_dlls moving=$t_moving" \
        "dllsmove=$t_dllsmove volmoving=$t_volmoving dllscopy=$t_dllscopy" \
        "load=$(cut -d' ' -f1 /proc/loadavg)" >> "$results/loop.rounds"
    else
      echo "round $round left out:$bad" >&2
    fi
  done
  putback
  echo "$rounds" > "$results/loop.tried"
}
