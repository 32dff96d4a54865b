#!/usr/bin/env python3
"""The table of ratios of one architecture's results (bench/run.sh).

  table.py <results folder> <1 when the 1,000,000-file tree was timed> [<1: loops only>]
"""
import json
import os
import sys

results, big = sys.argv[1], sys.argv[2] == '1'
loops_only = len(sys.argv) > 3 and sys.argv[3] == '1'


def load(name):
    with open(os.path.join(results, name + '.json')) as f:
        return json.load(f)['results']


def times(name):
    return [r['median'] for r in load(name)]


def cpu(name):
    # Mean processor time (user + system) of the Wine process: less disturbed
    # by other load than the wall time.
    return [r['user'] + r['system'] for r in load(name)]


def peak(name):
    try:
        return int(open(os.path.join(results, name + '.peak')).read().split()[-1])
    except (OSError, ValueError, IndexError):
        return None


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


rows = []


def row(work, ratio, target, note=''):
    ok = '' if target is None else ('yes' if ratio <= target else 'NO')
    rows.append((work, '%.3f' % ratio, '' if target is None else '<= %.2f' % target, ok, note))


def expansion_rows(label, files):
    sp, bare = times(label)
    row('expansion, %s files: Spindrel / bare walker (wall)' % files, sp / bare, 1.05,
        '%.2f s / %.2f s' % (sp, bare))
    csp, cbare = cpu(label)
    row('expansion, %s files: Spindrel / bare walker (cpu)' % files, csp / cbare, None,
        '%.2f s / %.2f s' % (csp, cbare))
    ps, pb = peak(label + '-spindrel'), peak(label + '-bare')
    if ps and pb:
        row('expansion, %s files: peak memory / bare walker' % files, ps / pb, 1.20,
            '%d / %d MiB' % (ps // 1024, pb // 1024))
    cmd = times(label + '-cmd')[0]
    row('expansion, %s files: Spindrel / cmd /c dir /s /b (once)' % files, sp / cmd, 1.00,
        '%.2f s / %.2f s' % (sp, cmd))
    sp, bare = times(label + '-move')
    row('expansion, %s files, move folder inside: / bare walker (wall)' % files, sp / bare, 1.10,
        '%.2f s / %.2f s' % (sp, bare))
    csp, cbare = cpu(label + '-move')
    row('expansion, %s files, move folder inside: / bare walker (cpu)' % files, csp / cbare, None,
        '%.2f s / %.2f s' % (csp, cbare))


def walk_rows():
    expansion_rows('tree100k', '100,000')
    if big:
        expansion_rows('tree1m', '1,000,000')
        row('growth 100,000 -> 1,000,000 files (Spindrel)',
            times('tree1m')[0] / times('tree100k')[0], 11.0)
        row('growth 100,000 -> 1,000,000 files (bare walker)',
            times('tree1m')[1] / times('tree100k')[1], None)
    n50, n200, b50, b200 = times('numbered')
    row('numbered names 50,000 -> 200,000', n200 / n50, 4.4, '%.2f s / %.2f s' % (n200, n50))
    row('  the same for the bare walker', b200 / b50, None, '%.2f s / %.2f s' % (b200, b50))
    once, twice, bonce, btwice = times('twice')
    row('200,000 files named twice / once (200,000 notices)', twice / once, 1.3,
        '%.2f s / %.2f s' % (twice, once))
    row('  the same for the bare walker (the second walk itself)', btwice / bonce, None,
        '%.2f s / %.2f s' % (btwice, bonce))


def loop_rows():
    # One dictionary per round kept: the seconds of each loop command, and
    # the load average of the machine at the end of the round.
    rounds = []
    for line in open(os.path.join(results, 'loop.rounds')):
        if line.strip():
            rounds.append({k: float(v) for k, v in (f.split('=') for f in line.split())})
    tried = int(open(os.path.join(results, 'loop.tried')).read())
    cmdloop = float(open(os.path.join(results, 'cmdloop')).read())
    if not rounds:
        print('per-file loops: none of %d rounds kept' % tried)
        return
    loads = [r['load'] for r in rounds]
    print('per-file loops: %d of %d rounds kept, 50 files each; ratio = median of the rounds'
          ' (and the middle half of them); load average %.1f to %.1f'
          % (len(rounds), tried, min(loads), max(loads)))
    for label, a, b, target in [
            ('per-file loop: Spindrel / bare loop with the same DLLs', 'plain', 'dlls', 1.03),
            ('  the same, bare loop without them', 'plain', 'direct', None),
            ('/move, same volume: / bare loop + MoveFileExW, same DLLs', 'moving', 'dllsmove', 1.05),
            ('/move, other volume: / bare loop + copy, flush, delete', 'volmoving', 'dllscopy', 1.10),
            ('bare loop with the same DLLs / without them', 'dlls', 'direct', None)]:
        ratios = sorted(r[a] / r[b] for r in rounds)
        quarter = len(ratios) // 4
        row(label, median(ratios), target,
            '%.2f s / %.2f s, middle half %.3f to %.3f' % (
                median([r[a] for r in rounds]), median([r[b] for r in rounds]),
                ratios[quarter], ratios[-quarter - 1]))
    row('per-file loop: Spindrel / cmd /c per file (once)', rounds[0]['plain'] / cmdloop, None,
        '%.2f s / %.2f s' % (rounds[0]['plain'], cmdloop))


def main():
    if not loops_only:
        walk_rows()
    loop_rows()
    if not loops_only:
        sp, minimal = times('startup')
        row('start-up: Spindrel /? / minimal program, same DLLs', sp / minimal, 1.10,
            '%.3f s / %.3f s' % (sp, minimal))
    header = ('work', 'ratio', 'target', 'met', 'medians')
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]

    def show(r):
        print('  '.join(r[i].ljust(widths[i]) if i in (0, 4) else r[i].rjust(widths[i])
                        for i in range(5)).rstrip())
    show(header)
    show(tuple('-' * w for w in widths))
    for r in rows:
        show(r)


main()
