#!/usr/bin/env python3
"""kesu-devplane under attack on loopback, with honest clients beside.

For a few seconds, attackers hold many connections open without finishing
a request (one header line every half second, or nothing at all), stream a
chunked body of up to 200 MiB, post bodies nested 20,000 deep, send
thousands of header lines and ask for the dashboard's script in 1,500
ranges, each over and over. Meanwhile two honest clients load the dashboard
and the operator's list of agents, and an agent heartbeats. Every honest
request must be answered, correctly and in time, each attack must get its
refusal, and the server's memory must stay small. Prints the figures:
requests served to the honest clients, and the server's peak memory.

    load_test.py --devplane PATH [--seconds N]
"""
import argparse
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time

from script_support import Failure, run_in_scratch_folder

# Bounds that hold on a loaded two-core machine (the figures are printed).
MIN_HONEST_REQUESTS = 30
MAX_PEAK_MIB = 160
HONEST_TIMEOUT_SECONDS = 5

HOST = '127.0.0.1'


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.problems = []
        self.slowest = 0.0

    def count(self, name, n=1):
        with self.lock:
            self.counts[name] = self.counts.get(name, 0) + n

    def problem(self, text):
        with self.lock:
            if len(self.problems) < 20:
                self.problems.append(text)


def memory_kib(pid, field):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    return 0


def status_of(raw):
    match = re.match(rb'HTTP/1\.[01] (\d{3})', raw)
    return int(match.group(1)) if match else None


def exchange(port, request, read_limit=64 * 1024 * 1024, timeout=15):
    """Sends raw bytes, reads the answer until the server closes; (status, length)."""
    with socket.create_connection((HOST, port), timeout=timeout) as sock:
        try:
            sock.sendall(request)
        except OSError:
            pass  # the server may answer and close before the request is all sent
        data = b''
        try:
            while len(data) < read_limit:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
    return status_of(data), len(data)


def slow_clients(port, stop, tally, count):
    """Connections that never finish their request, or never start one."""
    sockets = []
    while not stop.is_set():
        while len(sockets) < count:
            try:
                sock = socket.create_connection((HOST, port), timeout=2)
                sock.setblocking(False)
                if len(sockets) % 2:
                    sock.send(b'POST /api/agents/register HTTP/1.1\r\nHost: x\r\n')
                sockets.append(sock)
                tally.count('slow connections opened')
            except OSError:
                break
        for sock in list(sockets):
            try:
                if sock.recv(4096) == b'':
                    raise OSError('closed')
            except BlockingIOError:
                pass
            except OSError:
                sock.close()
                sockets.remove(sock)
                continue
            try:
                sock.send(b'X-Slow: 1\r\n')
            except BlockingIOError:
                pass
            except OSError:
                sock.close()
                sockets.remove(sock)
        stop.wait(0.5)
    for sock in sockets:
        sock.close()


def chunked_uploads(port, stop, tally):
    """A chunked body of up to 200 MiB, again and again."""
    chunk = b'10000\r\n' + b'x' * 0x10000 + b'\r\n'
    while not stop.is_set():
        sent = 0
        try:
            with socket.create_connection((HOST, port), timeout=5) as sock:
                sock.sendall(b'POST /api/agents/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n')
                while sent < 200 * 1024 * 1024 and not stop.is_set():
                    sock.sendall(chunk)
                    sent += len(chunk)
        except OSError:
            pass
        tally.count('chunked uploads cut off')
        if sent >= 200 * 1024 * 1024:
            tally.problem('a 200 MiB chunked body was taken whole')


def refused_requests(port, stop, tally, token):
    """Nested bodies, header floods and byte-range floods, each with its expected answer."""
    nested = b'[' * 20000 + b']' * 20000
    # A whole event with one member nested deep: stored, it would be written out recursively.
    event = (b'{"name":"Zed","session_automation_id":"session_item_Zed","session_occurrence":0,'
             b'"event_key":"k","x":' + nested + b'}')
    attacks = [
        ('nested body to register', 422,
         b'POST /api/agents/register HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: %d\r\n\r\n%s'
         % (len(nested), nested)),
        ('nested event', 422,
         b'POST /api/agents/me/new-friends HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer %s\r\n'
         b'Content-Length: %d\r\n\r\n%s' % (token.encode(), len(event), event)),
        ('header flood', 431,
         b'GET /dashboard.js HTTP/1.1\r\nHost: x\r\n' + b''.join(b'X-%d: y\r\n' % i for i in range(5000)) + b'\r\n'),
        ('1,500 byte ranges', 200,
         b'GET /dashboard.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: bytes='
         + b','.join(b'%d-%d' % (i, i) for i in range(1500)) + b'\r\n\r\n'),
    ]
    while not stop.is_set():
        for name, expected, request in attacks:
            try:
                status, length = exchange(port, request)
            except OSError as error:
                tally.problem(f'{name}: {error}')
                continue
            tally.count(name)
            if status != expected:
                tally.problem(f'{name} answered {status}, not {expected}')
            if length > 256 * 1024:
                tally.problem(f'{name} answered {length} bytes')


def honest_client(port, stop, tally, operator_token, agent_token, script_size):
    requests = [
        ('GET', '/dashboard.js', None, None),
        ('GET', '/api/operator/agents', operator_token, None),
        ('POST', '/api/agents/me/heartbeat', agent_token,
         json.dumps({'version': '0.4.30', 'worker_status': 'ready', 'error_code': None})),
    ]
    while not stop.is_set():
        for method, path, token, body in requests:
            started = time.monotonic()
            try:
                connection = http.client.HTTPConnection(HOST, port, timeout=HONEST_TIMEOUT_SECONDS)
                headers = {'Authorization': f'Bearer {token}'} if token else {}
                if body is not None:
                    headers['Content-Type'] = 'application/json'
                connection.request(method, path, body=body, headers=headers)
                answer = connection.getresponse()
                content = answer.read()
                connection.close()
            except OSError as error:
                tally.count('honest requests failed')
                tally.problem(f'honest {method} {path}: {error}')
                continue
            elapsed = time.monotonic() - started
            ok = answer.status == 200 and (path != '/dashboard.js' or len(content) == script_size)
            tally.count('honest requests served' if ok else 'honest requests failed')
            if not ok:
                tally.problem(f'honest {method} {path} answered {answer.status} with {len(content)} bytes')
            with tally.lock:
                tally.slowest = max(tally.slowest, elapsed)


def start_devplane(devplane, folder):
    db = os.path.join(folder, 'devplane.db')
    code = subprocess.run([devplane, 'create-code', '--db', db], capture_output=True, text=True, check=True).stdout.strip()
    port_file = os.path.join(folder, 'port')
    log = open(os.path.join(folder, 'devplane.log'), 'w')
    environment = dict(os.environ)
    # Under the address sanitizer, freed memory is held back for a while;
    # kept small, the peak is the server's own.
    environment['ASAN_OPTIONS'] = ':'.join(filter(None, [environment.get('ASAN_OPTIONS'), 'quarantine_size_mb=8']))
    server = subprocess.Popen([devplane, 'serve', '--db', db, '--port-file', port_file], stdout=log,
                              stderr=subprocess.STDOUT, env=environment)
    deadline = time.monotonic() + 60
    while not (os.path.exists(port_file) and open(port_file).read().strip()):
        if server.poll() is not None or time.monotonic() > deadline:
            raise Failure('kesu-devplane did not start')
        time.sleep(0.05)
    port = int(open(port_file).read())
    operator_token = None
    while operator_token is None and time.monotonic() < deadline:
        match = re.search(r'Operator token: (\w+)', open(log.name).read())
        operator_token = match.group(1) if match else time.sleep(0.05)
    connection = http.client.HTTPConnection(HOST, port, timeout=10)
    connection.request('POST', '/api/agents/register',
                       body=json.dumps({'registration_code': code, 'agent_name': 'load', 'version': '0.4.30'}),
                       headers={'Content-Type': 'application/json'})
    enrolment = json.loads(connection.getresponse().read())
    return server, port, operator_token, enrolment['access_token']


def run(devplane, dashboard_script, seconds, folder):
    server, port, operator_token, agent_token = start_devplane(devplane, folder)
    tally = Tally()
    stop = threading.Event()
    try:
        before_kib = memory_kib(server.pid, 'VmRSS')
        attackers = [
            threading.Thread(target=slow_clients, args=(port, stop, tally, 60)),
            threading.Thread(target=chunked_uploads, args=(port, stop, tally)),
            threading.Thread(target=chunked_uploads, args=(port, stop, tally)),
            threading.Thread(target=refused_requests, args=(port, stop, tally, agent_token)),
        ]
        for thread in attackers:
            thread.start()
        time.sleep(0.5)  # the slow connections are open before the honest clients come
        script_size = os.path.getsize(dashboard_script)
        honest = [threading.Thread(target=honest_client, args=(port, stop, tally, operator_token, agent_token, script_size))
                  for _ in range(2)]
        for thread in honest:
            thread.start()
        time.sleep(seconds)
        stop.set()
        for thread in attackers + honest:
            thread.join(timeout=30)
        peak_kib = memory_kib(server.pid, 'VmHWM')
        if server.poll() is not None:
            raise Failure(f'kesu-devplane ended with status {server.returncode}')
    finally:
        stop.set()
        server.terminate()
        server.wait(timeout=30)

    served = tally.counts.get('honest requests served', 0)
    failed = tally.counts.get('honest requests failed', 0)
    print(f'honest requests served while under attack: {served} in {seconds} s '
          f'({failed} failed, slowest {tally.slowest:.2f} s)')
    print(f'kesu-devplane peak memory: {peak_kib / 1024:.1f} MiB (before the attack {before_kib / 1024:.1f} MiB)')
    print('attacks: ' + ', '.join(f'{name} {count}' for name, count in sorted(tally.counts.items())
                                  if not name.startswith('honest')))
    problems = list(tally.problems)
    if failed:
        problems.append(f'{failed} honest requests failed')
    if served < MIN_HONEST_REQUESTS:
        problems.append(f'only {served} honest requests were served (at least {MIN_HONEST_REQUESTS} expected)')
    if peak_kib / 1024 > MAX_PEAK_MIB:
        problems.append(f'peak memory {peak_kib / 1024:.0f} MiB is over {MAX_PEAK_MIB} MiB')
    if problems:
        raise Failure('; '.join(problems))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--devplane', required=True)
    parser.add_argument('--dashboard-script', required=True)
    parser.add_argument('--seconds', type=float, default=8)
    args = parser.parse_args()
    return run_in_scratch_folder('kesu-devplane-load-',
                                 lambda folder: run(args.devplane, args.dashboard_script, args.seconds, folder),
                                 'the devplane served its honest clients through the attack')


if __name__ == '__main__':
    sys.exit(main())
