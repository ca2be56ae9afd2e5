# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""zequpd's replies for the unit tests, in the JSON it prints for several devices at once, and a stand-in
runner that gives them and records what was run."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# Three attached devices: older than the file (1.23), at its version, newer.
DEV_A = {'path': '/dev/hidraw1', 'port': '1-1', 'serial': 'ZEQ0001', 'version': '1.02', 'versionNumber': 102,
         'release': '0x0102', 'access': 'granted', 'problem': None}
DEV_B = dict(DEV_A, path='/dev/hidraw2', port='1-2', serial='ZEQ0002', version='1.23', versionNumber=123, release='0x0123')
DEV_C = dict(DEV_A, path='/dev/hidraw3', port='1-3', serial='ZEQ0003', version='1.30', versionNumber=130, release='0x0130')


def devices_reply(*devices):
    """zequpd devices --json: exit 0 with devices, 4 with none."""
    return (0 if devices else 4), json.dumps({'devices': list(devices)}) + '\n', ''


def inspect_reply(valid=True, version='1.23', number=123, problem=None):
    doc = {'valid': valid, 'version': version, 'versionNumber': number, 'result': 1050000 if valid else 0,
           'sections': [], 'signature': {'state': 'not-checked', 'reason': 'this build trusts no key'}}
    if problem:
        doc['problem'] = problem
    return (0 if valid else 3), json.dumps(doc) + '\n', ''


def result_line(device, status, after=None, verified=None, reason=None, exit_code=0):
    """One device's result line of zequpd flash --json."""
    return {'event': 'result', 'device': {k: device[k] for k in ('path', 'port', 'serial')}, 'status': status,
            'exit': exit_code, 'versionBefore': device['version'], 'versionBeforeNumber': device['versionNumber'],
            'versionAfter': after, 'versionAfterNumber': int(after.replace('.', '')) if after else None,
            'verified': verified, 'reason': reason, 'packets': 1038 if status == 'complete' else 0,
            'bytes': 1050000 if status == 'complete' else 0, 'seconds': 2.8}


def flash_reply(*results, **kwargs):
    """zequpd flash --json: a found and a progress line per device, its result line, the summary.
    exit_code: the summary's (by default 0, or 10 when a device failed); stderr: its standard error."""
    failed = [r for r in results if r['status'] not in ('complete', 'current', 'newer')]
    exit_code = kwargs.get('exit_code', 10 if failed else 0)
    lines = []
    for r in results:
        lines.append({'event': 'found', 'device': r['device'], 'deviceVersion': r['versionBefore'], 'fileVersion': '1.23'})
        lines.append({'event': 'progress', 'device': r['device'], 'percent': 50})
        lines.append(r)
    lines.append({'event': 'summary', 'devices': len(results), 'complete': len([r for r in results if r['status'] == 'complete']),
                  'verified': len([r for r in results if r['verified']]), 'failed': len(failed),
                  'skipped': len([r for r in results if r['status'] in ('current', 'newer')]), 'exit': exit_code,
                  'failedDevices': [r['device'] for r in failed]})
    return exit_code, ''.join(json.dumps(line) + '\n' for line in lines), kwargs.get('stderr', '')


class Replies:
    """A stand-in for running zequpd: gives each command's reply (rc, stdout, stderr) and keeps
    every argv in calls. Unset commands reply as a host with DEV_A and a valid file would."""

    def __init__(self, devices=None, inspect=None, verify=None, flash=None):
        self.replies = {
            'devices': devices or devices_reply(DEV_A),
            'inspect': inspect or inspect_reply(),
            'verify': verify or (0, '/srv/ZEQ470UP.upd: verified\n', ''),
            'flash': flash or flash_reply(result_line(DEV_A, 'complete', after='1.23', verified=True)),
        }
        self.calls = []

    def __call__(self, argv):
        self.calls.append(list(argv))
        return self.replies[argv[1]]

    def commands(self):
        """The zequpd commands run so far, in order."""
        return [argv[1] for argv in self.calls]
