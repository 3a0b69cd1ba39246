#!/usr/bin/env python3
"""The demo ends everything it started, however it is told to stop.

Starts the demo (kesu-devplane, and kesu-agent --supervisor with its
worker), waits until all three run, then stops it one way and checks that
the script ended and none of its processes is left:

    int         Ctrl+C: SIGINT to the demo's process group, as a terminal sends it
    term        SIGTERM to the script
    term-twice  SIGTERM to the script, then to its group (what `timeout` does), the
                second while the clean-up runs
    hup         SIGHUP to the group, as when its terminal is closed

    demo_signals_test.py --build-dir BUILD --signal {int,term,term-twice,hup}
"""
import argparse
import os
import signal
import subprocess
import sys

from script_support import DEMO, Failure, Output, demo_started, left_running, run_in_scratch_folder, still_running, wait_until

def term_twice(pid, output):
    os.kill(pid, signal.SIGTERM)
    wait_until('the clean-up to begin', lambda: output.find(r'^demo: stopping'), 30)
    os.killpg(pid, signal.SIGTERM)


STOPS = {
    'int': lambda pid, output: os.killpg(pid, signal.SIGINT),
    'term': lambda pid, output: os.kill(pid, signal.SIGTERM),
    'term-twice': term_twice,
    'hup': lambda pid, output: os.killpg(pid, signal.SIGHUP),
}


def run(build_dir, stop, demo_dir):
    # A group of its own, as a terminal's foreground job has.
    demo = subprocess.Popen([DEMO, '--build-dir', build_dir, '--dir', demo_dir], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, start_new_session=True)
    output = Output(demo.stdout)
    started = {}
    try:
        started = wait_until('the demo\'s devplane, supervisor and worker', lambda: demo_started(demo.pid), 90)
        STOPS[stop](demo.pid, output)
        try:
            demo.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure('the demo did not end')
        output.wait_closed(10)
        if not output.find(r'^demo: stopped'):
            raise Failure('the demo ended without its clean-up')
        try:
            # Ended processes may take a moment to be collected.
            wait_until('the demo\'s processes to end', lambda: not left_running(started), 5)
        except Failure:
            raise Failure(f'processes left behind: {left_running(started)}')
    except Exception:
        print('--- demo output ---\n' + '\n'.join(output.lines[-40:]), file=sys.stderr)
        raise
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
            demo.wait()
        for pid, (begun, _) in started.items():
            if still_running(pid, begun):
                os.kill(pid, signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build-dir', required=True)
    parser.add_argument('--signal', required=True, choices=sorted(STOPS))
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    return run_in_scratch_folder('kesu-demo-signals-', lambda demo_dir: run(build_dir, args.signal, demo_dir),
                                 f'the demo ended everything it started on {args.signal}')


if __name__ == '__main__':
    sys.exit(main())
