# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""What the zeq470_info and zeq470_firmware modules do, apart from how zequpd is run.

The updater's terminal tool, zequpd, prints JSON for programs (``--json``). This file turns
that JSON and zequpd's exit status into the modules' results: the attached devices, the plan of
a check run, the per-device results of an update, ``changed``, ``failed`` and the diff. It reads
only the JSON meant for programs (``devices --json``, ``inspect --json`` and the ``result`` and
``summary`` lines of ``flash --json``) and never parses the text zequpd prints for people; that
text (its standard error) is only quoted in messages.

zequpd itself is run by a caller-supplied function ``run(argv) -> (rc, stdout, stderr)``: on a
POSIX host the module's ``AnsibleModule.run_command``, on a Windows host the action plugin's
``ansible.windows.win_command``. Nothing here touches the host by itself, so every rule below is
the same on both systems and is tested by feeding JSON in.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import json

# zequpd flash's exit statuses, one meaning each.
EXIT_MEANINGS = {
    0: 'success',
    1: 'the transfer failed',
    2: 'bad usage',
    3: 'not a valid update file (or no good signature from a trusted key); nothing was sent',
    4: 'no ZEQ-470 attached',
    5: 'this user may not open the ZEQ-470',
    6: 'another program is using the ZEQ-470; nothing was sent',
    7: 'standard output could not be written',
    8: 'the update was not confirmed; nothing was sent',
    9: 'a file named on the command line cannot be read',
    10: 'some devices failed',
    11: 'the device reports its old version after the update',
    130: 'interrupted',
}
EXIT_NO_DEVICE = 4

# Statuses of a device after `zequpd flash`: the ones that are no failure.
STATUS_COMPLETE = 'complete'
STATUS_CURRENT = 'current'
STATUS_NEWER = 'newer'
OK_STATUSES = (STATUS_COMPLETE, STATUS_CURRENT, STATUS_NEWER)
# The statuses of a device that was sent nothing, so its version is the one before.
UNTOUCHED_STATUSES = (STATUS_CURRENT, STATUS_NEWER, 'in-use', 'no-access', 'gone')

# A check run's status for a device that the real run would update.
STATUS_WOULD_UPDATE = 'would-update'

# What `zequpd devices --json` says of a device's access, and the flash status it leads to.
ACCESS_STATUSES = {
    'denied': ('no-access', 'this user may not open the ZEQ-470'),
    'in use': ('in-use', 'another program is using the ZEQ-470'),
}

SELECTOR_KINDS = ('port', 'serial', 'path')

# zequpd reads an update file's minisign signature from beside it, the file's name with this appended.
SIGNATURE_SUFFIX = '.minisig'

# The modules' options, shared by the modules (POSIX hosts) and their action plugins (which
# check them themselves for Windows hosts). DOCUMENTATION in the modules describes them.
ZEQUPD_OPTION = {'type': 'path'}
INFO_ARGUMENT_SPEC = {'zequpd': ZEQUPD_OPTION}
FIRMWARE_ARGUMENT_SPEC = {
    'update_file': {'type': 'path'},
    'src': {'type': 'path'},
    'checksum': {'type': 'str'},
    'devices': {'type': 'list', 'elements': 'str', 'default': []},
    'allow_older': {'type': 'bool', 'default': False},
    'verify': {'type': 'int', 'default': 60},
    'require_signature': {'type': 'bool', 'default': False},
    'key': {'type': 'list', 'elements': 'path', 'default': [], 'no_log': False},
    'zequpd': ZEQUPD_OPTION,
}
FIRMWARE_EXCLUSIVE = [('update_file', 'src')]
FIRMWARE_ONE_OF = [('update_file', 'src')]


class ZequpdError(Exception):
    """zequpd could not be run, failed in a way that concerns no single device, or printed
    something that is not the JSON it is meant to print. The message says which, for people."""


def exit_text(code):
    """zequpd flash's exit status with its meaning, e.g. ``4 (no ZEQ-470 attached)``."""
    meaning = EXIT_MEANINGS.get(code)
    return '%s (%s)' % (code, meaning) if meaning else str(code)


def _stderr_tail(stderr):
    """The last lines of zequpd's standard error, to quote in a message (empty when none)."""
    lines = [line for line in (stderr or '').splitlines() if line.strip()]
    return ': ' + ' / '.join(lines[-3:]) if lines else ''


def _why(doc, stderr):
    """Why a command failed, to quote in a message: the reason of its JSON (every command's last
    object has one) or, when it printed none, the end of its standard error."""
    reason = doc.get('reason') if isinstance(doc, dict) else None
    return ': ' + reason if reason else _stderr_tail(stderr)


def _json_lines(stdout):
    """Every line of stdout that is a JSON object (CR LF line ends allowed), in order."""
    objects = []
    for line in (stdout or '').splitlines():
        line = line.strip()
        if not line.startswith('{'):
            continue
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, dict):
            objects.append(value)
    return objects


def _single_object(stdout):
    """The one JSON object zequpd printed (on one line or several), or None."""
    try:
        value = json.loads(stdout or '')
    except ValueError:
        objects = _json_lines(stdout)
        return objects[-1] if objects else None
    return value if isinstance(value, dict) else None


def _version_number(value):
    """A version number as an int, or None when zequpd gave none."""
    if isinstance(value, bool) or not isinstance(value, int):
        return None
    return value


def _release_text(value):
    """The USB release number as zequpd's JSON for programs writes it, "0x0102" (a number
    becomes that text)."""
    if isinstance(value, int) and not isinstance(value, bool):
        return '0x%04X' % value
    return value


def normalize_device(raw):
    """A device of `zequpd devices --json`, with the module's snake_case names."""
    return {
        'path': raw.get('path'),
        'port': raw.get('port'),
        'serial': raw.get('serial'),
        'version': raw.get('version'),
        'version_number': _version_number(raw.get('versionNumber')),
        'release': _release_text(raw.get('release')),
        'access': raw.get('access'),
        'problem': raw.get('problem'),
    }


def device_label(device):
    """How messages and the diff name a device: its serial and port where known, else its path."""
    serial, port, path = device.get('serial'), device.get('port'), device.get('path')
    if serial and port:
        return '%s at port %s' % (serial, port)
    if serial or port:
        return serial or 'port %s' % port
    return path or 'an unnamed ZEQ-470'


def file_digest(path, algorithm):
    """The hexadecimal digest of the file at path with a hashlib algorithm (read in blocks)."""
    digest = hashlib.new(algorithm)
    with open(path, 'rb') as stream:
        for block in iter(lambda: stream.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()


def parse_checksum(text):
    """``ALGORITHM:HEX`` (as ansible.builtin.get_url takes it) as (algorithm, lower-case hex).
    Raises ValueError with the reason when it is not one."""
    algorithm, sep, value = (text or '').partition(':')
    algorithm = algorithm.strip().lower()
    value = value.strip().lower()
    if not sep or not algorithm or not value:
        raise ValueError('checksum must be ALGORITHM:HEX, e.g. sha256:0123..., not %r' % text)
    if algorithm not in hashlib.algorithms_available:
        raise ValueError('checksum: unknown algorithm %s' % algorithm)
    if any(c not in '0123456789abcdef' for c in value):
        raise ValueError('checksum: %s is not hexadecimal' % value)
    return algorithm, value


def checksum_problem(path, checksum, digest_of):
    """None when the file at path has checksum (ALGORITHM:HEX), else why not, for people.
    digest_of(path, algorithm) computes the file's hexadecimal digest where the file lies; its
    exceptions pass through."""
    try:
        algorithm, expected = parse_checksum(checksum)
    except ValueError as error:
        return str(error)
    actual = digest_of(path, algorithm).lower()
    if actual != expected:
        return '%s has the %s checksum %s, not %s; nothing was sent' % (path, algorithm, actual, expected)
    return None


class Zequpd:
    """zequpd's read-only commands and its flash, each returning what its JSON says.

    ``run(argv) -> (rc, stdout, stderr)`` runs one command on the managed host; ``path`` is
    zequpd's path there. Raises ZequpdError where the command's answer cannot be used."""

    def __init__(self, path, run):
        self.path = path
        self._run = run

    def devices(self):
        """The attached ZEQ-470s (an empty list when none is attached), normalized."""
        rc, out, err = self._run([self.path, 'devices', '--json'])
        doc = _single_object(out)
        if doc is None or not isinstance(doc.get('devices'), list):
            if rc == EXIT_NO_DEVICE:
                return []
            raise ZequpdError('zequpd devices --json printed no device list (exit status %s)%s' % (rc, _why(doc, err)))
        return [normalize_device(d) for d in doc['devices'] if isinstance(d, dict)]

    def inspect(self, update_file):
        """The update file's validity and version: {path, valid, version, version_number, problem}."""
        rc, out, err = self._run([self.path, 'inspect', '--json', update_file])
        doc = _single_object(out)
        if doc is None or not isinstance(doc.get('valid'), bool):
            raise ZequpdError('zequpd could not inspect %s (exit status %s)%s' % (update_file, rc, _why(doc, err)))
        version_number = _version_number(doc.get('versionNumber'))
        if doc['valid'] and version_number is None:
            raise ZequpdError('zequpd inspect --json gave no versionNumber for %s: this module needs '
                              'a zequpd that does' % update_file)
        return {
            'path': update_file,
            'valid': doc['valid'],
            'version': doc.get('version'),
            'version_number': version_number,
            'problem': doc.get('problem'),
        }

    def verify(self, update_file, keys):
        """Fails unless the file is signed by a trusted key: those named in keys, or the build's."""
        argv = [self.path, 'verify']
        for key in keys:
            argv += ['--key', key]
        rc, dummy, err = self._run(argv + [update_file])
        if rc != 0:
            raise ZequpdError('%s has no good signature from a trusted key%s' % (update_file, _stderr_tail(err)))

    def flash(self, update_file, selectors, if_older, verify_seconds):
        """Updates the selected devices (all when selectors is empty) in one run. Returns (the
        devices' result lines, the summary line or None, the run's own result line (one without
        a device: a usage error, say) or None, zequpd's exit status, its stderr)."""
        argv = [self.path, 'flash', '--json', '--yes']
        if selectors:
            for selector in selectors:
                argv += ['--device', selector]
        else:
            argv.append('--all')
        if if_older:
            argv.append('--if-older')
        argv += ['--verify', str(verify_seconds), update_file]
        rc, out, err = self._run(argv)
        lines = _json_lines(out)
        results = [line for line in lines if line.get('event') == 'result']
        devices = [line for line in results if isinstance(line.get('device'), dict)]
        own = [line for line in results if not isinstance(line.get('device'), dict)]
        summaries = [line for line in lines if line.get('event') == 'summary']
        return devices, (summaries[-1] if summaries else None), (own[-1] if own else None), rc, err


def selector_matches(selector, device):
    """Whether a device selector as zequpd takes it (port:1-2.3, serial:ABC, path:/dev/hidraw3
    or a bare path) names the device."""
    kind, sep, value = selector.partition(':')
    if sep and kind in SELECTOR_KINDS:
        return device.get(kind) == value
    return device.get('path') == selector


def select_devices(devices, selectors):
    """The devices the selectors name (all when there is none), in the listed order, and the
    selectors that name no attached device."""
    if not selectors:
        return list(devices), []
    chosen = [d for d in devices if any(selector_matches(s, d) for s in selectors)]
    unmatched = [s for s in selectors if not any(selector_matches(s, d) for d in devices)]
    return chosen, unmatched


def _entry(device, status, version_after, verified=None, reason=None, failed=False):
    """One device's line of the module's result."""
    return {
        'path': device.get('path'),
        'port': device.get('port'),
        'serial': device.get('serial'),
        'status': status,
        'version_before': device.get('version'),
        'version_after': version_after,
        'verified': verified,
        'reason': reason,
        'failed': failed,
    }


def plan_entry(device, update, allow_older):
    """What a real run would do to one device, as a check run reports it (nothing is sent)."""
    number = device.get('version_number')
    if not allow_older and number is not None:
        if number == update['version_number']:
            return _entry(device, STATUS_CURRENT, device.get('version'))
        if number > update['version_number']:
            return _entry(device, STATUS_NEWER, device.get('version'))
    refusal = ACCESS_STATUSES.get(device.get('access'))
    if refusal:
        status, reason = refusal
        return _entry(device, status, device.get('version'), reason=device.get('problem') or reason, failed=True)
    return _entry(device, STATUS_WOULD_UPDATE, update['version'])


def result_entry(line, update, verify_seconds):
    """One device's line of the module's result from its `result` line of zequpd flash."""
    device = dict(line['device'], version=line.get('versionBefore'))
    status = line.get('status')
    verified = line.get('verified')
    reason = line.get('reason')
    version_after = line.get('versionAfter')
    failed = status not in OK_STATUSES
    if status == STATUS_COMPLETE and verify_seconds > 0 and verified is not True:
        failed = True
        reason = reason or ('the device did not come back with version %s within %s s'
                            % (update['version'], verify_seconds))
    if status in UNTOUCHED_STATUSES and version_after is None:
        version_after = line.get('versionBefore')
    if failed and not reason:
        reason = 'zequpd reports %s (exit status %s)' % (status, exit_text(line.get('exit')))
    return _entry(device, status, version_after, verified=verified, reason=reason, failed=failed)


def _diff(entries):
    """Each device's version before and after, one line per device (unknown: a device that did
    not say, e.g. one that did not come back after a failed update)."""
    def text(key):
        return ''.join('%s: %s\n' % (device_label(e), e[key] or 'unknown') for e in entries)
    return {'before': text('version_before'), 'after': text('version_after'),
            'before_header': 'ZEQ-470 firmware', 'after_header': 'ZEQ-470 firmware'}


def _failure_message(entries):
    failures = [e for e in entries if e['failed']]
    return '%d of %d ZEQ-470s failed: %s' % (
        len(failures), len(entries), '; '.join('%s: %s' % (device_label(e), e['reason']) for e in failures))


def _count(entries, status):
    return len([e for e in entries if e['status'] == status])


def _success_message(entries, update, check_mode):
    updated = _count(entries, STATUS_WOULD_UPDATE if check_mode else STATUS_COMPLETE)
    verb = 'would be updated' if check_mode else 'updated'
    parts = ['%d of %d ZEQ-470s %s to %s' % (updated, len(entries), verb, update['version'])]
    for status, words in ((STATUS_CURRENT, 'already at it'), (STATUS_NEWER, 'newer')):
        if _count(entries, status):
            parts.append('%d %s' % (_count(entries, status), words))
    return ', '.join(parts) + (' (check mode: nothing was sent)' if check_mode else '')


def info_result(zequpd):
    """zeq470_info's result: the attached devices."""
    devices = zequpd.devices()
    return {'changed': False, 'devices': devices}


def _planned(zequpd, update, selectors, allow_older):
    """A check run's part: what a real run would do to each selected device, from `zequpd
    devices` alone. Returns (entries, selectors matching no device)."""
    chosen, unmatched = select_devices(zequpd.devices(), selectors)
    return [plan_entry(d, update, allow_older) for d in chosen], unmatched


def _flashed(zequpd, update, selectors, allow_older, verify_seconds):
    """A real run's part: one zequpd flash for the selected devices. Returns (entries, selectors
    matching no device, the summary line, why the run failed for no single device or None)."""
    lines, summary, own, rc, err = zequpd.flash(update['path'], selectors, not allow_older, verify_seconds)
    entries = [result_entry(line, update, verify_seconds) for line in lines]
    ending = summary or own
    if ending is None and not entries:
        raise ZequpdError('zequpd flash printed no result (exit status %s)%s' % (exit_text(rc), _stderr_tail(err)))
    exit_code = ending.get('exit', rc) if ending else rc
    unmatched = selectors if exit_code == EXIT_NO_DEVICE and not entries else []
    problem = None
    if exit_code not in (0, EXIT_NO_DEVICE) and not any(e['failed'] for e in entries):
        problem = 'zequpd flash failed with exit status %s%s' % (exit_text(exit_code), _why(ending, err))
    return entries, unmatched, summary, problem


def firmware_result(zequpd, params, check_mode, want_diff):
    """zeq470_firmware's result for params (update_file, devices, allow_older, verify,
    require_signature, key).

    A check run lists the devices and what would happen to each and sends nothing: it runs only
    `zequpd inspect` (and `verify`) on the file and `zequpd devices`. A real run sends the update
    with one `zequpd flash` for every selected device (--if-older unless allow_older), which
    decides for itself which devices get it. ``changed`` only when a device received the update;
    ``failed`` when any device failed, with each one's reason in msg."""
    selectors = list(params.get('devices') or [])
    verify_seconds = params.get('verify', 0)
    if verify_seconds < 0:
        raise ZequpdError('verify is a number of seconds, 0 or more, not %s' % verify_seconds)
    update = zequpd.inspect(params['update_file'])
    result = {'changed': False, 'devices': [], 'update': update}
    if not update['valid']:
        result.update(failed=True, msg='%s is not a valid update file: %s' % (update['path'], update['problem']))
        return result
    keys = list(params.get('key') or [])
    if params.get('require_signature') or keys:
        zequpd.verify(update['path'], keys)

    problem = None
    if check_mode:
        entries, unmatched = _planned(zequpd, update, selectors, params.get('allow_older'))
    else:
        entries, unmatched, result['summary'], problem = _flashed(
            zequpd, update, selectors, params.get('allow_older'), verify_seconds)
    result['devices'] = entries
    result['changed'] = _count(entries, STATUS_WOULD_UPDATE if check_mode else STATUS_COMPLETE) > 0
    if want_diff:
        result['diff'] = _diff(entries)

    if problem:
        result.update(failed=True, msg=problem)
    elif unmatched:
        result.update(failed=True, msg='no attached ZEQ-470 matches %s' % ', '.join(unmatched))
    elif any(e['failed'] for e in entries):
        result.update(failed=True, msg=_failure_message(entries))
    elif not entries:
        result['msg'] = 'no ZEQ-470 attached'
    else:
        result['msg'] = _success_message(entries, update, check_mode)
    return result
