#!/usr/bin/python3
"""zequpd_stand_in.py STATE-DIR COMMAND ARGS...: a stand-in for zequpd's commands that print JSON
for programs (devices --json, inspect --json, verify, flash --json --yes), for the playbook tests
without a device.

It prints zequpd's JSON for several devices at once (one result line per device and a summary, the
exit statuses of its command table) over devices kept in STATE-DIR/devices.json:
    [{"serial": "ZEQ0001", "port": "1-1", "version": 102, "access": "granted", "fault": null}, ...]
fault: null, "fail" (the transfer fails) or "no-restart" (the update completes, the device does
not come back). A device that receives an update counts it in "received" (and takes the file's
version unless it fails). Every command line run is appended to STATE-DIR/calls.log, one JSON
array a line. The update file is a text file "zeq470-stand-in-update VERSION" (e.g. 123); its
signature verifies when FILE.minisig exists and holds "trusted"."""

import json
import os
import sys


def version_text(number):
    return '%d.%02d' % (number // 100, number % 100)


def device_object(index, device):
    return {'path': '/dev/hidraw%d' % index, 'port': device['port'], 'serial': device['serial']}


def read_update(path):
    """The stand-in update file's version number, or None when it is not one."""
    try:
        with open(path, encoding='utf-8') as stream:
            words = stream.read().split()
    except OSError:
        return None
    if len(words) == 2 and words[0] == 'zeq470-stand-in-update' and words[1].isdigit():
        return int(words[1])
    return None


def emit(doc):
    print(json.dumps(doc))


def devices_command(devices):
    emit({'devices': [dict(device_object(i, d), version=version_text(d['version']), versionNumber=d['version'],
                           release='0x%04d' % d['version'], access=d.get('access', 'granted'), problem=None)
                      for i, d in enumerate(devices)]})
    return 0 if devices else 4


def inspect_command(path):
    number = read_update(path)
    doc = {'valid': number is not None, 'result': 1000 if number else 0, 'sections': [],
           'signature': {'state': 'not-checked', 'reason': 'this build trusts no key'}}
    if number is None:
        doc['problem'] = 'not a valid update file'
    else:
        doc.update(version=version_text(number), versionNumber=number)
    emit(doc)
    return 0 if number is not None else 3


def verify_command(path):
    try:
        with open(path + '.minisig', encoding='utf-8') as stream:
            if 'trusted' in stream.read():
                return 0
    except OSError:
        pass
    sys.stderr.write('zequpd: %s: no signature from a trusted key\n' % path)
    return 3


def selected(devices, selectors):
    if not selectors:
        return list(enumerate(devices))
    return [(i, d) for i, d in enumerate(devices)
            if any(s in ('port:' + d['port'], 'serial:' + d['serial'], '/dev/hidraw%d' % i) for s in selectors)]


def flash_one(index, device, number, if_older, verify):
    """Updates one device; its result line."""
    line = {'event': 'result', 'device': device_object(index, device), 'versionBefore': version_text(device['version']),
            'versionBeforeNumber': device['version'], 'versionAfter': None, 'versionAfterNumber': None,
            'verified': None, 'reason': None, 'packets': 0, 'bytes': 0, 'seconds': 0.1, 'exit': 0}
    if if_older and device['version'] >= number:
        line['status'] = 'current' if device['version'] == number else 'newer'
        return line
    if device.get('access', 'granted') == 'denied':
        line.update(status='no-access', exit=5, reason='this user may not open /dev/hidraw%d' % index)
        return line
    device['received'] = device.get('received', 0) + 1
    line.update(packets=1038, bytes=1050000)
    if device.get('fault') == 'fail':
        line.update(status='failed', exit=1,
                    reason='the update failed: section 3, block 3 of 24: the device answered 0xFD where 0xF9 was expected')
        return line
    line['status'] = 'complete'
    if device.get('fault') == 'no-restart':
        line['verified'] = False if verify else None
        return line
    device['version'] = number
    line.update(versionAfter=version_text(number), versionAfterNumber=number, verified=True if verify else None)
    return line


def flash_command(args, devices):
    selectors, if_older, verify, files = [], False, 0, []
    i = 0
    while i < len(args):
        if args[i] == '--device':
            selectors.append(args[i + 1])
            i += 1
        elif args[i] == '--verify':
            verify = int(args[i + 1])
            i += 1
        elif args[i] == '--if-older':
            if_older = True
        elif not args[i].startswith('--'):
            files.append(args[i])
        i += 1
    number = read_update(files[0]) if len(files) == 1 else None
    if number is None:
        sys.stderr.write('zequpd: not a valid update file\n')
        return 3
    chosen = selected(devices, selectors)
    results = [flash_one(index, device, number, if_older, verify) for index, device in chosen]
    failed = [r for r in results if r['status'] not in ('complete', 'current', 'newer')]
    exit_code = 4 if not chosen else (0 if not failed else (failed[0]['exit'] if len(results) == 1 else 10))
    for line in results:
        emit(line)
    emit({'event': 'summary', 'devices': len(results), 'complete': len([r for r in results if r['status'] == 'complete']),
          'verified': len([r for r in results if r['verified']]), 'failed': len(failed),
          'skipped': len([r for r in results if r['status'] in ('current', 'newer')]), 'exit': exit_code,
          'failedDevices': [r['device'] for r in failed]})
    return exit_code


def main(state, command, args):
    with open(os.path.join(state, 'calls.log'), 'a', encoding='utf-8') as log:
        log.write(json.dumps([command] + args) + '\n')
    devices_path = os.path.join(state, 'devices.json')
    with open(devices_path, encoding='utf-8') as stream:
        devices = json.load(stream)
    if command == 'devices':
        return devices_command(devices)
    if command == 'inspect':
        return inspect_command(args[-1])
    if command == 'verify':
        return verify_command(args[-1])
    if command == 'flash':
        status = flash_command(args, devices)
        with open(devices_path, 'w', encoding='utf-8') as stream:
            json.dump(devices, stream)
        return status
    sys.stderr.write('zequpd: unknown command %s\n' % command)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
