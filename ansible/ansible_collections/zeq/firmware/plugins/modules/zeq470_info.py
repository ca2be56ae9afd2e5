#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: zeq470_info
short_description: Lists the ZEQ-470s attached to a host
version_added: 0.1.0
description:
  - Lists the ZEQ-470 devices attached to the managed host as the updater's C(zequpd devices --json)
    reports them, with each one's device path, USB port path, serial number, firmware version and
    whether the user the task runs as may open it.
  - Changes nothing and sends nothing to a device.
author:
  - ZEQ-470 updater maintainers (!UNKNOWN)
extends_documentation_fragment:
  - zeq.firmware.zequpd
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
attributes:
  action:
    support: full
  async:
    support: none
  bypass_host_loop:
    support: none
  check_mode:
    support: full
    details: The module only reads, so it runs in check mode as it does otherwise.
  diff_mode:
    support: none
  platform:
    platforms: posix, windows
seealso:
  - module: zeq.firmware.zeq470_firmware
'''

EXAMPLES = r'''
- name: List the attached ZEQ-470s
  zeq.firmware.zeq470_info:
  register: zeq

- name: Show each one's firmware version
  ansible.builtin.debug:
    msg: "{{ item.serial }} at port {{ item.port }}: firmware {{ item.version }}"
  loop: "{{ zeq.devices }}"

- name: On a Windows host, with zequpd.exe where the MSI put it
  zeq.firmware.zeq470_info:
    zequpd: C:\Program Files\ZEQ-470 Updater\zequpd.exe
  when: ansible_facts.os_family == 'Windows'
'''

RETURN = r'''
devices:
  description: The attached ZEQ-470s, in zequpd's order; empty when none is attached.
  returned: always
  type: list
  elements: dict
  contains:
    path:
      description: The device's path (C(/dev/hidrawN) on Linux).
      type: str
      sample: /dev/hidraw3
    port:
      description: The USB port path as the kernel names the USB device; null when the system does not tell it.
      type: str
      sample: 1-2.3
    serial:
      description: The USB serial number string; null when the system does not tell it.
      type: str
      sample: ZEQ0001
    version:
      description: The firmware version as the updater shows it.
      type: str
      sample: '1.02'
    version_number:
      description: The same version as a number (C(1.02) is 102), for comparisons.
      type: int
      sample: 102
    release:
      description: The device's USB release number (bcdDevice).
      type: str
      sample: '0x0102'
    access:
      description: Whether the user the task runs as may open the device for reading and writing.
      type: str
      choices: [granted, pending, denied, in use]
      sample: granted
    problem:
      description: Why the device may not be opened, with the fix; null when it may.
      type: str
      sample: null
  sample:
    - path: /dev/hidraw3
      port: 1-2.3
      serial: ZEQ0001
      version: '1.02'
      version_number: 102
      release: '0x0102'
      access: granted
      problem: null
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import INFO_ARGUMENT_SPEC, ZequpdError, info_result
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470_posix import zequpd_on_host


def main():
    module = AnsibleModule(argument_spec=INFO_ARGUMENT_SPEC, supports_check_mode=True)
    try:
        result = info_result(zequpd_on_host(module))
    except ZequpdError as error:
        module.fail_json(msg=str(error))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
