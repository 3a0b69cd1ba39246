#!/usr/bin/env python3
"""Checks what a failing test on the simulated desktop leaves behind.

    check_failure_pictures.py PROGRAM ARTIFACTS

PROGRAM is the deliberately failing test program. A passing run of it (the
claim made true) must clear pictures an earlier run left; a failing run must
leave, in ARTIFACTS/scene-pictures/<Suite.Test>/, the desktop at the moment of
failure and after each of the last five steps (SVG and PNG), with steps.txt
naming them. The pictures of the failing run stay in ARTIFACTS for people.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

TEST = 'DeliberatelyFailing.ClaimsTheTextWentToBob'
SENT = '你好 Alice，这是一条测试消息'


def run(program, artifacts, expected_chat=None):
    env = dict(os.environ, KESU_ARTIFACT_DIR=artifacts)
    env.pop('KESU_EXPECTED_CHAT', None)
    if expected_chat:
        env['KESU_EXPECTED_CHAT'] = expected_chat
    done = subprocess.run([program], env=env, capture_output=True, text=True, timeout=90)
    return done.returncode, done.stdout + done.stderr


def fail(message, output=''):
    print('FAIL: ' + message)
    if output:
        print(output)
    sys.exit(1)


def check_passing_run_clears(program):
    with tempfile.TemporaryDirectory() as artifacts:
        folder = os.path.join(artifacts, 'scene-pictures', TEST)
        os.makedirs(folder)
        with open(os.path.join(folder, 'failure.svg'), 'w') as stale:
            stale.write('<svg/>')
        status, output = run(program, artifacts, expected_chat='Alice')
        if status != 0:
            fail('the run with the claim made true failed', output)
        if os.path.exists(folder):
            fail('a passing run left the pictures of an earlier failing run')


def check_failing_run_leaves_pictures(program, artifacts):
    status, output = run(program, artifacts)
    if status == 0:
        fail('the deliberately failing test passed', output)
    folder = os.path.join(artifacts, 'scene-pictures', TEST)
    if not os.path.isdir(folder):
        fail('no pictures in ' + folder, output)

    with open(os.path.join(folder, 'steps.txt'), encoding='utf-8') as index:
        lines = index.read().splitlines()
    names = [line.split('  ', 1)[0] for line in lines]
    expected = ['step-%d.svg' % i for i in range(1, 6)] + ['failure.svg']
    if names != expected:
        fail('steps.txt names %s, not %s' % (names, expected))
    captions = [line.split('  ', 1)[1] for line in lines]
    # Six steps were given; the first (the click on Alice's row) fell out.
    if 'key Ctrl+V' not in captions[0] or 'key Enter' not in captions[1] or 'Bob' not in captions[3]:
        fail('the steps are not the last five given: %s' % captions)
    if 'FAILED at deliberately_failing_test.cpp:' not in captions[5]:
        fail('the failure picture does not say where the test failed: ' + captions[5])

    pictures = {}
    for name in expected:
        path = os.path.join(folder, name)
        with open(path, encoding='utf-8') as svg:
            pictures[name] = svg.read()
        try:
            ElementTree.fromstring(pictures[name])
        except ElementTree.ParseError as error:
            fail('%s is not well-formed: %s' % (name, error))
        png = path[:-4] + '.png'
        if not os.path.exists(png):
            fail('no PNG beside ' + name + ' (rsvg-convert, librsvg2-bin, installed by scripts/setup?)', output)
        with open(png, 'rb') as image:
            if image.read(8) != b'\x89PNG\r\n\x1a\n':
                fail(png + ' is not a PNG')
    if SENT not in pictures['failure.svg']:
        fail('the failure picture does not show the text sent into Alice\'s chat')
    # Each step changed the desktop, so each step's picture differs from the
    # one before it also without its caption.
    drawn = [re.sub(r'<text[^>]*>[^<]*</text>', '', pictures[name], count=1) for name in expected[:5]]
    for before, after in zip(drawn, drawn[1:]):
        if before == after:
            fail('a step\'s picture is the one before it: the pictures do not follow the desktop')
    print('pictures left in ' + folder)


def main():
    program, artifacts = sys.argv[1], sys.argv[2]
    check_passing_run_clears(program)
    check_failing_run_leaves_pictures(program, artifacts)


if __name__ == '__main__':
    main()
