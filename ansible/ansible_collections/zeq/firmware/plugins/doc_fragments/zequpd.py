# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""The options and notes that every module of the collection shares."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment:
    """The zequpd option, the requirements and the notes of the collection's modules."""

    DOCUMENTATION = r'''
options:
  zequpd:
    description:
      - Path of C(zequpd), the updater's terminal command, on the managed host.
      - When not given, C(zequpd) is looked up on the host's C(PATH) (C(/usr/bin/zequpd) from
        the C(zeq-updater) package), and C(zequpd.exe) on a Windows host's C(PATH).
    type: path
requirements:
  - On the managed host, the updater's C(zequpd) (Linux, from the C(zeq-updater) package) or
    C(zequpd.exe) (Windows, from its MSI), of a release that prints the JSON of C(--json).
  - For Windows hosts, the C(ansible.windows) collection on the controller (its C(win_command)
    runs C(zequpd.exe) there).
notes:
  - The same module serves Linux and Windows hosts. On a POSIX host it runs as a Python module;
    on a Windows host (a PowerShell connection) its action plugin runs C(zequpd.exe) through
    M(ansible.windows.win_command) and reads its JSON on the controller, with the same rules.
  - Only the JSON that zequpd prints for programs is read; its messages for people are only
    quoted in C(msg).
'''
