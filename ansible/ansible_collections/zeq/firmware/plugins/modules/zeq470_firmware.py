#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: zeq470_firmware
short_description: Updates the firmware of the ZEQ-470s attached to a host
version_added: 0.1.0
description:
  - Updates the ZEQ-470 devices attached to the managed host from an update file
    (C(ZEQ470UP.upd)) with one run of the updater's C(zequpd flash), which updates every
    selected device.
  - Idempotent. By default only devices older than the file are updated (C(zequpd flash
    --if-older)); a device already at the file's version, or newer, is left alone, and a host
    whose devices all are reports C(changed=false).
  - C(changed) is true only when a device received the update. The task fails when any selected
    device failed (or, with I(verify), did not come back with the file's version), and C(msg)
    gives each failing device's reason; C(devices) has every device's result either way.
  - In check mode nothing is sent to any device; the module only reads the update file
    (C(zequpd inspect), and C(zequpd verify) for a signature) and lists the devices (C(zequpd
    devices)), and reports which devices would be updated.
  - In diff mode the diff shows each device's firmware version before and after.
author:
  - ZEQ-470 updater maintainers (!UNKNOWN)
options:
  update_file:
    description:
      - Path of the update file on the managed host.
      - When the file's signature is checked (a build of the updater that trusts signing keys,
        I(require_signature) or I(key)), its minisign signature C(ZEQ470UP.upd.minisig) must lie
        beside it, named as the file with C(.minisig) appended.
      - Exactly one of I(update_file) and I(src) is required.
    type: path
  src:
    description:
      - Path of the update file on the controller, copied to a temporary folder on the managed
        host for this task and removed afterwards (also in check mode, where it is only read).
      - A relative path is looked up as M(ansible.builtin.copy) looks up its I(src) (the role's or
        the playbook's C(files) folder first).
      - The signature beside it (its name with C(.minisig) appended) is copied with it when it
        exists.
    type: path
  checksum:
    description:
      - The update file's checksum as C(ALGORITHM:HEX), e.g.
        C(sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08), as
        M(ansible.builtin.get_url) takes it. A file with another checksum fails the task before
        anything is sent.
      - Checked on the controller before I(src) is copied, and on the managed host right before
        zequpd reads the file (for Windows hosts, one of md5, sha1, sha256, sha384 and sha512).
    type: str
  devices:
    description:
      - The devices to update, as C(zequpd flash --device) selects them, e.g. C(port:1-2.3) (the
        USB port path), C(serial:ZEQ0001) (the USB serial number) or a device path
        (C(/dev/hidraw3)).
      - Empty (the default) selects every attached ZEQ-470 (C(zequpd flash --all)); a host with
        none attached then reports C(changed=false) and does not fail. A selector that matches no
        attached device fails the task.
    type: list
    elements: str
    default: []
  allow_older:
    description:
      - Update every selected device, also one already at the file's version or newer (a
        downgrade). By default only devices older than the file are updated (C(zequpd flash
        --if-older)).
      - With C(true) the task is changed whenever a device is selected.
    type: bool
    default: false
  verify:
    description:
      - Seconds to wait for each updated device to restart and report the file's version
        (C(zequpd flash --verify)). A device that does not within that time fails the task.
      - C(0) does not wait, and a completed transfer counts as success.
    type: int
    default: 60
  require_signature:
    description:
      - Require the update file to be signed by a trusted key, as C(zequpd verify) checks it, by
        one of the I(key) files or, without them, one of the keys the host's updater was built to trust.
        A file without such a signature fails the task and nothing is sent.
      - A build of the updater that trusts keys refuses an unsigned file in any case; this
        option also refuses it with a build that trusts none (then I(key) is needed).
    type: bool
    default: false
  key:
    description:
      - Paths of minisign public key files on the managed host that the update file's
        signature must come from. Giving any implies I(require_signature).
    type: list
    elements: path
    default: []
extends_documentation_fragment:
  - zeq.firmware.zequpd
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
attributes:
  action:
    support: full
    details: The action plugin copies I(src) to the host, and drives C(zequpd.exe) on Windows hosts.
  async:
    support: none
  bypass_host_loop:
    support: none
  check_mode:
    support: full
    details: Nothing is sent to any device; the result lists the devices that would be updated.
  diff_mode:
    support: full
    details: Each device's firmware version before and after (in check mode, as it would be).
  platform:
    platforms: posix, windows
seealso:
  - module: zeq.firmware.zeq470_info
'''

EXAMPLES = r'''
- name: Update every attached ZEQ-470 that is older than the file
  zeq.firmware.zeq470_firmware:
    update_file: /usr/lib/zeq-updater/ZEQ470UP.upd
  register: zeq_update

- name: Update one device from a file on the controller, signed by our key
  zeq.firmware.zeq470_firmware:
    src: files/ZEQ470UP.upd
    checksum: sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
    devices:
      - serial:ZEQ0001
    key:
      - /etc/zeq-updater/zeq470-2026.pub

- name: Put the devices on ports 1-1 and 1-2 back to the file's version, older or not
  zeq.firmware.zeq470_firmware:
    update_file: /srv/firmware/ZEQ470UP.upd
    devices: [port:1-1, port:1-2]
    allow_older: true
    verify: 120

- name: A Windows host, with zequpd.exe where the MSI put it
  zeq.firmware.zeq470_firmware:
    update_file: C:\Program Files\ZEQ-470 Updater\ZEQ470UP.upd
    zequpd: C:\Program Files\ZEQ-470 Updater\zequpd.exe
  when: ansible_facts.os_family == 'Windows'
'''

RETURN = r'''
msg:
  description: What happened, or each failing device with its reason.
  returned: always
  type: str
  sample: 2 of 3 ZEQ-470s updated to 1.23, 1 already at it
devices:
  description:
    - One entry per selected device, in zequpd's order. In check mode, what the real run would do
      to each.
  returned: when zequpd could read the update file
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
    status:
      description:
        - C(complete) the update completed; C(current) already at the file's version, C(newer)
          newer than the file (nothing sent to either); C(failed) the transfer failed or the
          device came back with its old version; C(in-use), C(no-access), C(gone) and
          C(interrupted) as zequpd reports them.
        - In check mode, C(would-update) for a device the real run would update; C(current),
          C(newer), C(in-use) and C(no-access) as above.
      type: str
      sample: complete
    version_before:
      description: The device's firmware version before the update.
      type: str
      sample: '1.02'
    version_after:
      description:
        - The version after the update as the device reported it (null when it did not come
          back); the same as C(version_before) for a device that was left alone.
        - In check mode, the version the device would have.
      type: str
      sample: '1.23'
    verified:
      description:
        - True when the device came back with the file's version within I(verify) seconds, false
          when it did not; null when not waited for (C(verify=0), check mode, or no update).
      type: bool
      sample: true
    reason:
      description: Why the device failed, as zequpd says it; null when it did not.
      type: str
      sample: null
    failed:
      description: Whether this device failed the task.
      type: bool
      sample: false
  sample:
    - path: /dev/hidraw3
      port: 1-2.3
      serial: ZEQ0001
      status: complete
      version_before: '1.02'
      version_after: '1.23'
      verified: true
      reason: null
      failed: false
    - path: /dev/hidraw4
      port: 1-2.4
      serial: ZEQ0002
      status: failed
      version_before: '1.02'
      version_after: null
      verified: null
      reason: 'the update failed: section 3, block 3 of 24: the device answered 0xFD where 0xF9 was expected'
      failed: true
update:
  description: The update file as zequpd read it.
  returned: when zequpd could read the update file
  type: dict
  contains:
    path:
      description: The file's path on the managed host.
      type: str
      sample: /usr/lib/zeq-updater/ZEQ470UP.upd
    valid:
      description: Whether the file is a valid update file.
      type: bool
      sample: true
    version:
      description: The file's firmware version.
      type: str
      sample: '1.23'
    version_number:
      description: The same version as a number.
      type: int
      sample: 123
    problem:
      description: Why the file is not valid; null when it is.
      type: str
      sample: null
summary:
  description: The summary line of C(zequpd flash --json) (its counts and exit status), as zequpd printed it.
  returned: when the update ran (not in check mode)
  type: dict
  sample:
    event: summary
    devices: 2
    complete: 1
    verified: 1
    failed: 1
    skipped: 0
    exit: 10
    failedDevices:
      - path: /dev/hidraw4
        port: 1-2.4
        serial: ZEQ0002
diff:
  description: Each device's firmware version before and after, one line per device.
  returned: in diff mode
  type: dict
  sample:
    before: "ZEQ0001 at port 1-2.3: 1.02\n"
    after: "ZEQ0001 at port 1-2.3: 1.23\n"
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import (
    FIRMWARE_ARGUMENT_SPEC, FIRMWARE_EXCLUSIVE, FIRMWARE_ONE_OF, ZequpdError, checksum_problem, file_digest,
    firmware_result)
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470_posix import zequpd_on_host


def check_checksum(module):
    """Fails the module when the update file's checksum is not the one given."""
    if not module.params.get('checksum'):
        return
    path = module.params['update_file']
    try:
        problem = checksum_problem(path, module.params['checksum'], file_digest)
    except (IOError, OSError) as error:
        problem = 'cannot read %s for its checksum: %s' % (path, error)
    if problem:
        module.fail_json(msg=problem)


def main():
    module = AnsibleModule(argument_spec=FIRMWARE_ARGUMENT_SPEC, mutually_exclusive=FIRMWARE_EXCLUSIVE,
                           required_one_of=FIRMWARE_ONE_OF, supports_check_mode=True)
    if module.params.get('src'):
        module.fail_json(msg='src is copied to the host by the zeq.firmware.zeq470_firmware action; '
                             'call the module by that name, or give update_file')
    check_checksum(module)
    zequpd = zequpd_on_host(module)
    try:
        result = firmware_result(zequpd, module.params, module.check_mode, module._diff)
    except ZequpdError as error:
        module.fail_json(msg=str(error))
    if result.pop('failed', False):
        module.fail_json(**result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
