"""What the devplane's script tests share: a run in a scratch folder,
waiting, reading a process's output, and the processes a demo started (by
parent id, with their start times, so that a process id used again later is
not mistaken for one of them)."""
import os
import re
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, '..', 'demo', 'run_demo.sh')
# The three programs every demo runs.
ROLES = ('kesu-devplane serve', 'kesu-agent --supervisor', 'kesu-agent --worker')


class Failure(Exception):
    pass


def run_in_scratch_folder(prefix, test, passed):
    """Runs test(folder) in a fresh folder, removed afterwards; the exit status."""
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        test(folder)
    except Failure as failure:
        print(f'FAILED: {failure}', file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(passed)
    return 0


def wait_until(what, probe, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise Failure(f'timed out waiting for {what}')


class Output:
    """Collects a process's output lines on a thread."""

    def __init__(self, stream):
        self.lines = []
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line.rstrip('\n'))

    def wait_closed(self, seconds):
        """Waits for the end of the output, which may come after the process
        has ended: its last lines are read only then."""
        self._thread.join(seconds)

    def find(self, pattern):
        for line in list(self.lines):
            match = re.search(pattern, line)
            if match:
                return match
        return None


def process_tree(root):
    """The processes below `root` (by parent id): pid to (start time, command line)."""
    parents = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            with open(f'/proc/{entry}/cmdline', 'rb') as cmdline:
                command = cmdline.read().replace(b'\0', b' ').decode(errors='replace')
            parents[int(entry)] = (int(fields[1]), fields[19], command)
        except (OSError, IndexError):
            continue
    tree, grew = {root: None}, True
    while grew:
        grew = False
        for pid, (parent, started, command) in parents.items():
            if parent in tree and pid not in tree:
                tree[pid] = (started, command)
                grew = True
    del tree[root]
    return tree


def still_running(pid, started):
    try:
        with open(f'/proc/{pid}/stat') as stat:
            fields = stat.read().rsplit(')', 1)[1].split()
        return fields[19] == started and fields[0] != 'Z'
    except OSError:
        return False


def demo_started(demo_pid):
    """The demo's processes once all three roles run, else None."""
    tree = process_tree(demo_pid)
    commands = [command for _, command in tree.values()]
    if all(any(role in command for command in commands) for role in ROLES):
        return tree
    return None


def left_running(started):
    """Command lines of the processes of `started` that still run."""
    return [command for pid, (begun, command) in started.items() if still_running(pid, begun)]
