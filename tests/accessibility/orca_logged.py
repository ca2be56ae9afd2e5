#!/usr/bin/python3
"""Debian's Orca, run as /usr/bin/orca runs it, with its debug log written out line by line.

Orca buffers its debug file (--debug-file), so a test could read what it spoke only after it ended.
This runner makes each line of the log reach the file as Orca writes it, and changes nothing
else. Usage: orca_logged.py [ORCA OPTIONS...] (give --debug-file FILE).
"""
import runpy
import sys

from orca import debug

_println = debug.println


def println(level, text="", timestamp=False):
    _println(level, text, timestamp)
    if debug.debugFile:
        debug.debugFile.flush()


debug.println = println
sys.argv = ["orca"] + sys.argv[1:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
