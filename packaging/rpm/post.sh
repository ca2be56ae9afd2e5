# Let udev pick up the device rule now, so a plugged-in ZEQ-470 needs no reboot.
if command -v udevadm >/dev/null 2>&1; then
    udevadm control --reload-rules || :
    udevadm trigger --subsystem-match=hidraw || :
fi
