#!/usr/bin/env python3
"""The dashboard in a real browser during a demo run.

Starts the demo (kesu-devplane and kesu-agent --supervisor against the
simulated WeChat), opens the dashboard in headless Chromium through its
DevTools protocol, waits for the agent's heartbeat, queues a send_text
through the form, and waits until the command's result and the sent message
in the simulated WeChat's panel show, and the scenario's incoming message
among the events. Keeps a screenshot, then stops the demo
with Ctrl+C's signal and checks that nothing it started is left running.

    dashboard_browser_test.py --build-dir BUILD [--artifacts DIR]
"""
import argparse
import base64
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, '..', 'demo', 'run_demo.sh')


class Failure(Exception):
    pass


def wait_until(what, probe, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.25)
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

    def find(self, pattern):
        for line in list(self.lines):
            match = re.search(pattern, line)
            if match:
                return match
        return None


class Page:
    """One browser tab, driven through the DevTools protocol."""

    def __init__(self, websocket_url):
        self._socket = websocket.create_connection(websocket_url, timeout=30)
        self._next_id = 0

    def call(self, method, **params):
        self._next_id += 1
        self._socket.send(json.dumps({'id': self._next_id, 'method': method, 'params': params}))
        while True:
            message = json.loads(self._socket.recv())
            if message.get('id') == self._next_id:
                if 'error' in message:
                    raise Failure(f'{method}: {message["error"]}')
                return message.get('result', {})

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            raise Failure(f'script failed: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def close(self):
        self._socket.close()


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


def start_browser(profile):
    browser = subprocess.Popen(
        ['chromium', '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
         '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0',
         f'--user-data-dir={profile}', '--window-size=1400,1500', 'about:blank'],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
    output = Output(browser.stderr)
    match = wait_until('Chromium\'s DevTools address', lambda: output.find(r'DevTools listening on (ws://\S+)'), 30)
    port = re.match(r'ws://[^:/]+:(\d+)/', match.group(1)).group(1)
    targets = json.load(urllib.request.urlopen(f'http://127.0.0.1:{port}/json/list', timeout=10))
    page = next(t for t in targets if t.get('type') == 'page')
    return browser, Page(page['webSocketDebuggerUrl'])


def run(build_dir, artifacts, demo_dir):
    demo = subprocess.Popen([DEMO, '--build-dir', build_dir, '--dir', demo_dir],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    demo_output = Output(demo.stdout)
    browser = page = None
    try:
        dashboard = wait_until('the dashboard address', lambda: demo_output.find(r'Dashboard: (http://127\.0\.0\.1:\d+/#token=\w+)'), 30).group(1)
        browser, page = start_browser(os.path.join(demo_dir, 'browser-profile'))
        page.call('Page.enable')
        page.call('Page.navigate', url=dashboard)

        # The agent enrols and heartbeats.
        wait_until('the agent\'s heartbeat on the dashboard', lambda: page.evaluate(
            "(document.querySelector('#agents tbody tr td.heartbeat') || {}).textContent?.includes('s ago')"), 60)
        if page.evaluate('location.hash') != '':
            raise Failure('the operator token stays in the address bar')

        # A send_text through the form.
        message = f'来自仪表盘的问候 {os.getpid()}'
        page.evaluate(f"""(() => {{
            const type = document.querySelector('#command-type');
            type.value = 'send_text';
            type.dispatchEvent(new Event('change'));
            document.querySelector('#field-target').value = 'Bob';
            document.querySelector('#field-target_type').value = 'contact';
            document.querySelector('#field-message').value = {json.dumps(message)};
            document.querySelector('#queue-button').click();
        }})()""")
        status_of_row = f"""(() => {{
            for (const row of document.querySelectorAll('#commands tbody tr')) {{
                if (row.textContent.includes({json.dumps(message)})) return row.querySelector('.status').textContent;
            }}
            return null;
        }})()"""
        wait_until('the command on the dashboard', lambda: page.evaluate(status_of_row), 15)
        status = wait_until('the command\'s result', lambda: (lambda s: s if s in ('succeeded', 'failed', 'expired') else None)(page.evaluate(status_of_row)), 90)
        if status != 'succeeded':
            raise Failure(f'the send_text command {status}')
        wait_until('the message in the simulated WeChat panel', lambda: page.evaluate(f"""
            [...document.querySelectorAll('#transcript li[data-event=sent]')].some(li => li.textContent.includes({json.dumps(message)}) && li.textContent.includes('Bob'))"""), 15)
        result = page.evaluate(f"""(() => {{
            for (const row of document.querySelectorAll('#commands tbody tr')) {{
                if (row.textContent.includes({json.dumps(message)})) return row.querySelector('.result').textContent;
            }}
        }})()""")
        if '"target_type": "contact"' not in result or '"Bob"' not in result:
            raise Failure(f'unexpected result shown: {result}')
        # The scenario's message from Alice, whom the agent watches, arrives as an event.
        wait_until('Alice\'s message among the events', lambda: page.evaluate(
            "[...document.querySelectorAll('#events tbody tr[data-kind=incoming_message]')]"
            ".some(row => row.textContent.includes('Alice: 今天下午有空吗？'))"), 60)

        os.makedirs(artifacts, exist_ok=True)
        shot = page.call('Page.captureScreenshot', format='png', captureBeyondViewport=True)
        path = os.path.join(artifacts, 'devplane-dashboard.png')
        with open(path, 'wb') as out:
            out.write(base64.b64decode(shot['data']))
        print(f'screenshot: {path}')
    except Exception:
        print('--- demo output ---\n' + '\n'.join(demo_output.lines[-60:]), file=sys.stderr)
        raise
    finally:
        if page:
            page.close()
        if browser:
            os.killpg(browser.pid, signal.SIGTERM)
            browser.wait(timeout=20)
        # Ctrl+C: the demo stops everything it started.
        started = process_tree(demo.pid)
        demo.send_signal(signal.SIGINT)
        try:
            demo.wait(timeout=30)
        except subprocess.TimeoutExpired:
            demo.kill()
            raise Failure('the demo did not stop on SIGINT')
    commands = [command for _, command in started.values()]
    for role in ('kesu-devplane serve', 'kesu-agent --supervisor', 'kesu-agent --worker'):
        if not any(role in command for command in commands):
            raise Failure(f'no {role} process was seen in the demo: {commands}')
    left = [command for pid, (begun, command) in started.items() if still_running(pid, begun)]
    if left:
        raise Failure(f'processes left behind by the demo: {left}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build-dir', required=True)
    parser.add_argument('--artifacts')
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    artifacts = args.artifacts or os.path.join(build_dir, 'artifacts')
    demo_dir = tempfile.mkdtemp(prefix='kesu-dashboard-test-')
    try:
        run(build_dir, artifacts, demo_dir)
    except Failure as failure:
        print(f'FAILED: {failure}', file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(demo_dir, ignore_errors=True)
    print('dashboard browser test passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
