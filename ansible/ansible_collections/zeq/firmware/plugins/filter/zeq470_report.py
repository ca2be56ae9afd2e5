# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""zeq470_report: a table of what each host's ZEQ-470s did, from zeq470_firmware's registered results."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
name: zeq470_report
short_description: A table of what each host's ZEQ-470s did
version_added: 0.1.0
description:
  - Lines of a table, one per device of each host (one for a host without a device, or without a
    result), from the results that M(zeq.firmware.zeq470_firmware) registered on the hosts.
  - The columns are the host, the device's USB port path and serial number, its firmware version
    before and after, its status and, for a device that failed, the reason.
author:
  - ZEQ-470 updater maintainers (!UNKNOWN)
options:
  _input:
    description: The hosts to report on, in this order (e.g. C(ansible_play_batch)).
    type: list
    elements: str
    required: true
  hostvars:
    description: The hosts' variables (C(hostvars)).
    type: dict
    required: true
  name:
    description: The name the results were registered under.
    type: str
    required: true
'''

EXAMPLES = r'''
- name: Report what each host's devices did
  ansible.builtin.debug:
    msg: "{{ ansible_play_batch | zeq.firmware.zeq470_report(hostvars, 'zeq_update') }}"
  run_once: true
'''

RETURN = r'''
_value:
  description: The table's lines, a header first, the columns padded to line up.
  type: list
  elements: str
  sample:
    - 'host      port  serial   before  after  status    reason'
    - 'studio-1  1-1   ZEQ0001  1.02    1.23   complete'
    - 'studio-2  1-4   ZEQ0007  1.02    1.02   failed    the update failed: section 3, block 3 of 24: ...'
    - 'studio-3  -     -        -       -      none      no ZEQ-470 attached'
'''

HEADER = ('host', 'port', 'serial', 'before', 'after', 'status', 'reason')


def _rows(host, result):
    """The table's rows for one host's registered result (None: it has none)."""
    if not isinstance(result, dict):
        return [(host, '-', '-', '-', '-', 'not run', 'the host did not reach the update')]
    devices = result.get('devices') or []
    if not devices:
        status = 'failed' if result.get('failed') else 'none'
        return [(host, '-', '-', '-', '-', status, result.get('msg') or '')]
    return [(host, d.get('port') or '-', d.get('serial') or '-', d.get('version_before') or '-',
             d.get('version_after') or '-', d.get('status') or '-', d.get('reason') if d.get('failed') else '')
            for d in devices]


def zeq470_report(hosts, hostvars, name):
    """The table's lines for hosts, from each one's hostvars[host][name]."""
    rows = [HEADER]
    for host in hosts:
        rows.extend(_rows(host, (hostvars.get(host) or {}).get(name)))
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(HEADER))]
    return ['  '.join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip() for row in rows]


class FilterModule:
    """The collection's filters."""

    def filters(self):
        return {'zeq470_report': zeq470_report}
