"""The memory a process tree holds: the proportional set size (Pss) of a process and every process
under it, summed.

The kernel's Pss splits a shared page among every process that maps it, inside the tree or not:
other Qt programs running at the same time would take part of Qt's pages off the sum. Run as root,
each process's physical pages are therefore read (/proc/<pid>/pagemap) and each page is split among
the tree's processes only, so the figure is what the tree holds whatever else runs. Otherwise the
kernel's Pss (smaps_rollup) is summed, which may then come out lower."""
import array
import collections
import os
import time

from bench import procfs

QT_LIBRARY = "libQt6"
PAGE = os.sysconf("SC_PAGE_SIZE")
APART = 2  # figures shown apart: Qt's libraries, the program's own file (where a static build keeps Qt)


def program_file(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


def shown_apart(path, program):
    """Which figure shown apart a file mapped from `path` counts in, or None."""
    if QT_LIBRARY in path:
        return 0
    if path == program:
        return 1
    return None


def pss_kib(pid):
    """Pss, Pss_Anon, Pss_File and Pss_Shmem of one process, in KiB."""
    fields = {"Pss:": 0, "Pss_Anon:": 0, "Pss_File:": 0, "Pss_Shmem:": 0}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                key = line.split()[0]
                if key in fields:
                    fields[key] = int(line.split()[1])
    except OSError:
        pass
    return tuple(fields.values())


ANONYMOUS, FILES, SHARED_MEMORY = range(3)


def resident_frames(pid):
    """Maps each physical page (frame number) resident in `pid` to (kind, figure it is shown apart
    in or None, mapped file or ""). None when the frame numbers are hidden (only root may read them)."""
    frames, seen_nonzero = {}, False
    program = program_file(pid)
    try:
        with open("/proc/%d/smaps" % pid) as smaps, open("/proc/%d/pagemap" % pid, "rb") as pagemap:
            mapping = None
            for line in smaps:
                first = line.split(None, 1)[0]
                if not first.endswith(":"):
                    fields = line.split()
                    mapping = (fields[0], fields[1], fields[5] if len(fields) > 5 else "")
                    continue
                if first != "Rss:" or int(line.split()[1]) == 0:
                    continue
                start, end = (int(x, 16) for x in mapping[0].split("-"))
                pagemap.seek(start // PAGE * 8)
                entries = array.array("Q")
                entries.frombytes(pagemap.read((end - start) // PAGE * 8))
                # A file mapped shared (fonts) is a file's page all the same.
                shared = mapping[1][3] == "s" and (
                    not mapping[2].startswith("/") or mapping[2].startswith(("/dev/shm/", "/memfd:", "/SYSV")))
                apart = shown_apart(mapping[2], program)
                for entry in entries:
                    if not entry >> 63:  # not present
                        continue
                    frame = entry & ((1 << 55) - 1)
                    seen_nonzero = seen_nonzero or frame != 0
                    # Bit 61: a page of a file or of shared memory; otherwise anonymous, the copies
                    # made on write of a file's private mapping (relocated data) included.
                    kind = (SHARED_MEMORY if shared else FILES) if entry >> 61 & 1 else ANONYMOUS
                    frames[frame] = (kind, apart, mapping[2] if mapping[2].startswith("/") else "")
    except OSError:
        return {}
    return frames if seen_nonzero or not frames else None


def tree_pss_kib(pids):
    """For each pid: (Pss, Pss_Anon, Pss_File, Pss_Shmem, then the figures shown apart) in KiB, with
    each physical page split among the processes of `pids` that map it and no others: what the tree
    holds whatever else runs on the machine. None when the frame numbers are hidden."""
    frames = {pid: resident_frames(pid) for pid in pids}
    if any(f is None for f in frames.values()):
        return None
    sharers = collections.Counter(frame for f in frames.values() for frame in f)
    result = {}
    for pid, own in frames.items():
        totals = [0.0] * (4 + APART)
        for frame, (kind, apart, _) in own.items():
            share = PAGE / 1024 / sharers[frame]
            totals[0] += share
            totals[1 + kind] += share
            if apart is not None:
                totals[4 + apart] += share
        result[pid] = tuple(totals)
    return result


def files_pss_kib(pids):
    """Pss of each file mapped by the processes of `pids` (its pages split among them only, anonymous
    copies left out), in KiB, largest first; None when the frame numbers are hidden."""
    frames = {pid: resident_frames(pid) for pid in pids}
    if any(f is None for f in frames.values()):
        return None
    sharers = collections.Counter(frame for f in frames.values() for frame in f)
    files = collections.Counter()
    for own in frames.values():
        for frame, (kind, _, path) in own.items():
            if kind != ANONYMOUS and path:
                files[path] += PAGE / 1024 / sharers[frame]
    return files.most_common()


def apart_pss_kib(pid):
    """The kernel's Pss of the files shown apart (code, read-only data and relocated data), in KiB."""
    totals, apart, program = [0] * APART, None, program_file(pid)
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                fields = line.split()
                if not fields[0].endswith(":"):
                    apart = shown_apart(fields[5] if len(fields) > 5 else "", program)
                elif apart is not None and fields[0] == "Pss:":
                    totals[apart] += int(fields[1])
    except OSError:
        pass
    return tuple(totals)


def describe(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.basename(f.read().decode(errors="replace").split("\0")[0]) or "?"
    except OSError:
        return "?"


def largest_sample(root, samples, interval=0.5):
    """Sums the tree's Pss `samples` times, `interval` seconds apart; the largest sum counts.
    Returns its parts: (pid, name, (Pss, anonymous, files, shared memory), (Qt's libraries, the
    program's own file), the kernel's Pss) in KiB for each process."""
    best, best_parts = -1, []
    for _ in range(samples):
        time.sleep(interval)
        pids = procfs.tree(root, procfs.children())
        sizes = tree_pss_kib(pids)
        if sizes is None:  # not root: the kernel's own Pss
            sizes = {pid: pss_kib(pid) + apart_pss_kib(pid) for pid in pids}
        parts = [(pid, describe(pid), sizes[pid][:4], sizes[pid][4:], pss_kib(pid)[0]) for pid in pids]
        total = sum(p[2][0] for p in parts)
        if total > best:
            best, best_parts = total, parts
    return best_parts


def report(label, parts, target_mib):
    """Prints each process of a sample, then the sum; returns the sum in MiB."""
    for pid, name, kib, apart, _ in sorted(parts, key=lambda p: -p[2][0]):
        print("%s   %-20s %7.1f MiB (anonymous %.1f, files %.1f, shared memory %.1f; Qt's libraries %.1f, "
              "the program's own file %.1f)" % ((label, name) + tuple(k / 1024 for k in kib + apart)))
    total = sum(p[2][0] for p in parts) / 1024
    print("%s installer, %d process(es): %.1f MiB, of which Qt's libraries %.1f (target: at most %d); "
          "the kernel's Pss, shared pages split with other processes too: %.1f"
          % (label, len(parts), total, sum(p[3][0] for p in parts) / 1024, target_mib,
             sum(p[4] for p in parts) / 1024), flush=True)
    return total
