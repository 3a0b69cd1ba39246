#!/usr/bin/env python3
"""The dashboard in a real browser during a demo run.

Starts the demo (kesu-devplane and kesu-agent --supervisor against the
simulated WeChat), opens the dashboard in headless Chromium through its
DevTools protocol, waits for the agent's heartbeat and the picture of the
simulated desktop, and for the scenario's incoming message from Alice among
the events, queues a send_text to Alice through the form, and waits until
the command's result, the sent message in the simulated WeChat's panel and a
new picture with the message in Alice's chat show. Keeps a screenshot of
that, then stops the demo with Ctrl+C's signal and checks that nothing it
started is left running.

    dashboard_browser_test.py --build-dir BUILD [--artifacts DIR]
"""
import argparse
import base64
import json
import os
import re
import signal
import subprocess
import sys
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

import websocket

from script_support import DEMO, ROLES, Failure, Output, left_running, process_tree, run_in_scratch_folder, wait_until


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


def start_browser(profile):
    browser = subprocess.Popen(
        ['chromium', '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
         '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0',
         f'--user-data-dir={profile}', '--window-size=1600,1400', 'about:blank'],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
    output = Output(browser.stderr)
    match = wait_until('Chromium\'s DevTools address', lambda: output.find(r'DevTools listening on (ws://\S+)'), 30)
    port = re.match(r'ws://[^:/]+:(\d+)/', match.group(1)).group(1)
    targets = json.load(urllib.request.urlopen(f'http://127.0.0.1:{port}/json/list', timeout=10))
    page = next(t for t in targets if t.get('type') == 'page')
    return browser, Page(page['webSocketDebuggerUrl'])


BADGE = "document.querySelector('#connection').textContent"
# The tag of the desktop's picture the page shows once it has drawn it, else null.
PICTURE_SHOWN = """(() => {
    const img = document.querySelector('#picture');
    return img && !img.hidden && img.complete && img.naturalWidth > 0 ? img.dataset.tag : null;
})()"""


def served_picture(dashboard):
    """The picture kesu-devplane serves now and its tag, with the operator token of
    the dashboard's address."""
    base, token = re.match(r'(http://[^/]+)/#token=(\w+)', dashboard).groups()
    request = urllib.request.Request(f'{base}/api/operator/picture', headers={'Authorization': f'Bearer {token}'})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.read().decode(), answer.headers['ETag']
    except urllib.error.HTTPError as error:
        raise Failure(f'the picture is not served: {error.code} {error.read()!r}')


def drawn_texts(svg):
    return [''.join(element.itertext()) for element in ElementTree.fromstring(svg).iter('{http://www.w3.org/2000/svg}text')]


def wait_for_picture_showing(page, dashboard, message, seconds):
    """Waits until the page shows a picture of the desktop whose chat holds
    `message` whole (the chat list's row cuts a text this long); its tag."""
    def probe():
        svg, tag = served_picture(dashboard)
        return tag if message in drawn_texts(svg) and page.evaluate(PICTURE_SHOWN) == tag else None
    return wait_until('the sent message in the picture on the dashboard', probe, seconds)


def check_render_failure_is_shown(page):
    """A table that cannot be drawn shows as an error for as long as it
    cannot, never as "live" over what was drawn before."""
    page.evaluate("""(() => {
        window.drawCommands = renderCommands;
        renderCommands = () => { throw new Error('the commands cannot be drawn'); };
        state.rendered.commands = null;
        window.requestsMade = 0;
        const send = window.fetch;
        window.fetch = (...args) => { window.requestsMade += 1; return send(...args); };
    })()""")
    wait_until('the drawing failure on the badge',
               lambda: 'the commands cannot be drawn' in page.evaluate(BADGE), 15)
    # Several refreshes later it still says so.
    wait_until('three more refreshes', lambda: page.evaluate('window.requestsMade') >= 12, 15)
    badge = page.evaluate(BADGE)
    if 'the commands cannot be drawn' not in badge:
        raise Failure(f'the badge stopped telling of the failure: {badge}')
    page.evaluate('renderCommands = window.drawCommands')
    wait_until('the badge live again', lambda: page.evaluate(BADGE) == 'live', 15)
    if not page.evaluate("document.querySelectorAll('#commands tbody tr').length"):
        raise Failure('the commands were not drawn again')


def check_unchanged_picture_is_not_fetched_again(page):
    """While the desktop's picture stays the same the page asks with its tag
    and is told 304: the picture is neither sent nor redrawn again."""
    page.evaluate("""(() => {
        window.pictureAnswers = [];
        const send = window.fetch;
        window.fetch = async (...args) => {
            const answer = await send(...args);
            if (String(args[0]).startsWith('/api/operator/picture')) window.pictureAnswers.push(answer.status);
            return answer;
        };
    })()""")
    wait_until('a picture answered 304', lambda: 304 in page.evaluate('window.pictureAnswers'), 20)
    answers = page.evaluate('window.pictureAnswers')
    if any(status not in (200, 304) for status in answers):
        raise Failure(f'the picture was not served: {answers}')


def check_transcript_is_bounded(page):
    """The simulated WeChat's panel keeps its latest entries only."""
    kept = page.evaluate("""(() => {
        appendTranscript(Array.from({ length: 1200 }, (_, i) => ({ t: i, event: 'sent', chat: 'X', text: `n${i}` })));
        const items = document.querySelectorAll('#transcript li');
        return [items.length, items[items.length - 1].textContent];
    })()""")
    if kept[0] != 500 or 'n1199' not in kept[1]:
        raise Failure(f'the transcript panel is not bounded to its latest 500 entries: {kept}')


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

        # The desktop's picture, served to the operator, is on the page.
        wait_until('the picture of the desktop on the dashboard', lambda: page.evaluate(PICTURE_SHOWN), 30)
        # The scenario's message from Alice, whom the agent watches, arrives as an event.
        wait_until('Alice\'s message among the events', lambda: page.evaluate(
            "[...document.querySelectorAll('#events tbody tr[data-kind=incoming_message]')]"
            ".some(row => row.textContent.includes('Alice: 今天下午有空吗？'))"), 60)

        # A send_text to Alice through the form.
        message = f'下午三点的会议改到四点，请大家准时参加 {os.getpid()}'
        page.evaluate(f"""(() => {{
            const type = document.querySelector('#command-type');
            type.value = 'send_text';
            type.dispatchEvent(new Event('change'));
            document.querySelector('#field-target').value = 'Alice';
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
            [...document.querySelectorAll('#transcript li[data-event=sent]')].some(li => li.textContent.includes({json.dumps(message)}) && li.textContent.includes('Alice'))"""), 15)
        result = page.evaluate(f"""(() => {{
            for (const row of document.querySelectorAll('#commands tbody tr')) {{
                if (row.textContent.includes({json.dumps(message)})) return row.querySelector('.result').textContent;
            }}
        }})()""")
        if '"target_type": "contact"' not in result or '"Alice"' not in result:
            raise Failure(f'unexpected result shown: {result}')

        # The picture follows: WeChat with the message in Alice's chat. The
        # agent may give input meanwhile, so the screenshot is kept once the
        # page still shows that picture after it was taken.
        os.makedirs(artifacts, exist_ok=True)
        path = os.path.join(artifacts, 'devplane-dashboard.png')
        for _ in range(5):
            shown = wait_for_picture_showing(page, dashboard, message, 30)
            shot = page.call('Page.captureScreenshot', format='png', captureBeyondViewport=True)
            if page.evaluate(PICTURE_SHOWN) == shown:
                break
        else:
            raise Failure('the picture kept changing while the screenshot was taken')
        with open(path, 'wb') as out:
            out.write(base64.b64decode(shot['data']))
        print(f'screenshot: {path}')

        check_unchanged_picture_is_not_fetched_again(page)
        check_render_failure_is_shown(page)
        check_transcript_is_bounded(page)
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
    for role in ROLES:
        if not any(role in command for command in commands):
            raise Failure(f'no {role} process was seen in the demo: {commands}')
    left = left_running(started)
    if left:
        raise Failure(f'processes left behind by the demo: {left}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build-dir', required=True)
    parser.add_argument('--artifacts')
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    artifacts = args.artifacts or os.path.join(build_dir, 'artifacts')
    return run_in_scratch_folder('kesu-dashboard-test-', lambda demo_dir: run(build_dir, artifacts, demo_dir),
                                 'dashboard browser test passed')


if __name__ == '__main__':
    sys.exit(main())
