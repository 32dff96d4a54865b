#!/usr/bin/env python3
"""Makes the benchmark trees (empty files) once; a tree already made is kept.

  make_tree.py tree <folder> <files>      nested folders with realistic names
  make_tree.py numbered <folder> <files>  img_000001.txt ... in folders of 5,000
  make_tree.py flat <folder> <files> [<bytes>]
                                          f0.txt ... f<n-1>.txt in one folder,
                                          empty or of that many bytes each

A tree holds camera folders of numbered pictures, scanned letters, order
exports with dates and spaces, documents with names beyond ASCII (German,
French, Chinese) and names that recur in every folder (notes.txt,
Report.txt); nine files in ten end in .txt, the rest in .jpg or .dat.
"""
import os
import random
import sys


def touch(path):
    os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))


def make_tree(root, files):
    rng = random.Random(20261217)
    parts = ["Camera Roll", "Scans", "Order exports", "Dokumente Müller", "Projets été",
             "项目资料", "Invoices", "Meeting notes", "Archive 2019", "Shared"]
    events = ["Holiday", "Birthday", "Garden", "Hiking trip", "Christmas", "School play",
              "Wedding", "Übergabe", "Réunion", "年会"]
    words = ["report", "budget", "draft", "final", "summary", "invoice", "letter", "minutes",
             "Angebot", "Übersicht", "résumé", "contrat", "会议记录", "plan"]
    made = 0
    folder_no = 0
    while made < files:
        part = parts[folder_no % len(parts)]
        year = 2005 + (folder_no // len(parts)) % 19
        event = events[(folder_no * 7) % len(events)]
        folder = os.path.join(root, part, str(year), "%s %d" % (event, folder_no))
        os.makedirs(folder, exist_ok=True)
        in_folder = min(files - made, 150 + rng.randrange(350))
        for i in range(in_folder):
            kind = rng.randrange(100)
            ext = ".txt" if (made + i) % 10 else (".jpg" if (made + i) % 20 else ".dat")
            if kind < 40:
                name = "IMG_%06d%s" % (i + 1, ext)
            elif kind < 55:
                name = "scan %04d%s" % (i + 1, ext)
            elif kind < 70:
                name = "Order export %d-%02d-%02d (%d)%s" % (
                    year, 1 + i % 12, 1 + i % 28, i, ext)
            elif kind < 90:
                name = "%s %s %d%s" % (rng.choice(words), rng.choice(words), i, ext)
            else:
                # Names that recur in many folders.
                name = ["notes", "Report", "README", "todo"][i % 4] + (
                    "" if i < 4 else " (%d)" % i) + ext
            path = os.path.join(folder, name)
            touch(path)
        made += in_folder
        folder_no += 1


def make_numbered(root, files):
    for i in range(1, files + 1):
        folder = os.path.join(root, "batch %02d" % ((i - 1) // 5000))
        if (i - 1) % 5000 == 0:
            os.makedirs(folder, exist_ok=True)
        touch(os.path.join(folder, "img_%06d.txt" % i))


def make_flat(root, files, size=0):
    os.makedirs(root, exist_ok=True)
    rng = random.Random(20270104)
    for i in range(files):
        path = os.path.join(root, "f%d.txt" % i)
        if size:
            with open(path, "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(size)))
        else:
            touch(path)


def main():
    kind, root, files = sys.argv[1], sys.argv[2], int(sys.argv[3])
    done = os.path.join(root + ".done")
    if os.path.exists(done):
        return
    if os.path.exists(root):
        import shutil
        shutil.rmtree(root)
    os.makedirs(root)
    if kind == "flat":
        make_flat(root, files, int(sys.argv[4]) if len(sys.argv) > 4 else 0)
    else:
        {"tree": make_tree, "numbered": make_numbered}[kind](root, files)
    touch(done)


if __name__ == "__main__":
    main()
