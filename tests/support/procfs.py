"""What /proc tells about the other processes: their state, parent and process group."""
import os


def processes():
    """Yields (pid, fields) for every process still listed, where fields are the words of
    /proc/<pid>/stat after the command name: state, ppid, pgrp, session, ..."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue  # ended meanwhile
        yield int(entry), fields


def group_members(pgid):
    """The pids of the process group's members that have not ended (zombies left out)."""
    return [pid for pid, fields in processes() if int(fields[2]) == pgid and fields[0] != "Z"]


def children():
    """Maps each pid to the pids of its children."""
    found = {}
    for pid, fields in processes():
        found.setdefault(int(fields[1]), []).append(pid)
    return found


def tree(root, below=None):
    """`root` and every process below it (from `below`, a map made by children(), if given)."""
    if below is None:
        below = children()
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(below.get(pid, []))
    return pids
