#!/usr/bin/python3
"""An AT-SPI client (Debian's pyatspi, as screen readers use it) walking the demo's screens.

It finds the application on the desktop's accessibility registry, checks each screen's roles,
names (the screen's texts as labels, the button captions, the window title), states (the focused
default button) and announcements (the notification that shows with each new screen's text), and
drives a whole update by the action interface alone: OK, Start and OK clicked through AT-SPI. It
also clicks once right after a screen change and expects the press guard to refuse that click,
as it refuses a mouse click then. Expected texts come from the program's own text resources.

Usage: atspi_client.py RESOURCES_DIR LANGUAGE(english|japanese) [--refused-click]
       atspi_client.py --present SECONDS   (exits 0 once the application is on the registry)
       atspi_client.py --absent SECONDS    (exits 0 when it stays off the registry that long)
       atspi_client.py --listen SECONDS    (listens to the events a screen reader listens to, that long)
Prints ok/FAILED lines and "N passed, M failed"; exits 1 when a check failed.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "ZEQUpdateDemo"     # the application looked for (--app NAME, first, changes it)
DEVICE_VERSION = (1, 2)      # the emulated device's firmware, 1.02
UPDATE_VERSION = (1, 23)     # the demo's sample update file, 1.23
GUARD_SECONDS = 1.0          # beyond the press guard's 400 ms, before a click meant to count

passes = failures = 0


def check(description, condition):
    global passes, failures
    if condition:
        passes += 1
        print("ok: " + description, flush=True)
    else:
        failures += 1
        print("FAILED: " + description, flush=True)
    return condition


def finish():
    print("%d passed, %d failed" % (passes, failures), flush=True)
    sys.exit(0 if failures == 0 else 1)


def texts_of(resources, language):
    """The text resource's strings in id order (a UTF-8 file of quoted lines after :STR)."""
    with open("%s/%s.txt" % (resources, language), encoding="utf-8-sig") as f:
        lines = [line.strip() for line in f.read().splitlines()]
    body = lines[lines.index(":STR") + 1:lines.index(":EOF")]
    return [line[1:-1].replace('\\"', '"') for line in body if line.startswith('"')]


def language_names(resources):
    """The languages' own names, in the language box's order (the :LANG section)."""
    with open("%s/language.txt" % resources, encoding="utf-8-sig") as f:
        lines = [line.strip() for line in f.read().splitlines()]
    start = lines.index(":LANG") + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith(":"))
    return [line[1:-1] for line in lines[start:end] if line.startswith('"')]


class Screens:
    """What each screen shows in one language: its text blocks and its buttons."""

    def __init__(self, t):
        device = t[2]
        self.title = t[3]
        self.language = {"blocks": [t[8], t[9]], "buttons": [t[4], t[6]]}
        self.not_connected = {"blocks": [t[11] % device], "buttons": [t[7]]}
        self.ready = {"blocks": [t[12] % device, (t[13] % DEVICE_VERSION) + "\n" + (t[14] % UPDATE_VERSION)],
                      "buttons": [t[5], t[7]]}
        self.updating = {"blocks": [t[15] % device, t[16]], "buttons": []}
        self.complete = {"blocks": [t[17] % device], "buttons": [t[4]]}
        self.heading = t[8]


# Events are delivered while the default GLib context is iterated (in every wait below).
events = {"notifications": [], "values": [], "focused": []}


def on_event(event):
    try:
        role = event.source.getRole()
        if event.type.startswith("object:state-changed:showing") and role == pyatspi.ROLE_NOTIFICATION and event.detail1:
            events["notifications"].append(event.source.name)
        elif event.type.startswith("object:property-change:accessible-value") and role == pyatspi.ROLE_PROGRESS_BAR:
            events["values"].append(event.source.queryValue().currentValue)
        elif event.type.startswith("object:state-changed:focused") and event.detail1:
            events["focused"].append(event.source.name)
    except Exception:  # an object that went meanwhile
        pass


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(condition, seconds):
    """Until condition() holds, at most seconds (events delivered meanwhile)."""
    end = time.monotonic() + seconds
    while True:
        try:
            if condition():
                return True
        except Exception:
            pass
        if time.monotonic() > end:
            return False
        pump(0.05)


def stays(condition, seconds):
    """condition() holds all that time (sampled, events delivered meanwhile)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not condition():
            return False
        pump(0.05)
    return True


def find_application(seconds):
    found = []

    def look():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APPLICATION:
                found.append(app)
                return True
        return False

    return found[0] if wait_for(look, seconds) else None


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def states(obj):
    return set(obj.getState().getStates())


def showing(obj):
    return pyatspi.STATE_SHOWING in states(obj)


class Window:
    """The application's frame and its screen, as the client reads them now."""

    def __init__(self, app):
        self.app = app

    def frame(self):
        return next(c for c in children(self.app) if c.getRole() == pyatspi.ROLE_FRAME)

    def screen(self):
        return next(c for c in children(self.frame()) if c.getRole() == pyatspi.ROLE_PANEL)

    def of_role(self, role):
        return [c for c in children(self.screen()) if c.getRole() == role and showing(c)]

    def blocks(self):
        return [label.name for label in self.of_role(pyatspi.ROLE_LABEL)]

    def buttons(self):
        return self.of_role(pyatspi.ROLE_PUSH_BUTTON)

    def button(self, name):
        return next(b for b in self.buttons() if b.name == name)

    def shows(self, screen):
        return sorted(self.blocks()) == sorted(screen["blocks"]) and \
            sorted(b.name for b in self.buttons()) == sorted(screen["buttons"])


def click(button):
    """The button's click action through AT-SPI; what the application answered (True: taken)."""
    action = button.queryAction()
    index = next(i for i in range(action.nActions) if action.getName(i) == "click")
    return action.doAction(index)


def check_screen(window, screen, name, default_button=None):
    """Roles, names and states of one screen as a screen reader reads them."""
    check("%s: the frame is titled %r" % (name, window.frame().name), window.frame().name == screen_set.title)
    check("%s: the frame is the active window" % name, pyatspi.STATE_ACTIVE in states(window.frame()))
    check("%s: the screen's texts are its labels: %r" % (name, window.blocks()),
          sorted(window.blocks()) == sorted(screen["blocks"]))
    labels = window.of_role(pyatspi.ROLE_LABEL)
    check("%s: each label's text is its name" % name,
          all(label.queryText().getText(0, -1) == label.name for label in labels))
    check("%s: the panel's description is the screen's text" % name,
          window.screen().description == "\n\n".join(screen["blocks"]))
    names = [b.name for b in window.buttons()]
    check("%s: the push buttons are %r" % (name, names), sorted(names) == sorted(screen["buttons"]))
    # The default button takes the focus once the window has it: the window manager gives it to a
    # new window after it shows, which on a loaded machine has been seen to take six seconds.
    if default_button is not None:
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(window.button(default_button)), 20)
    for b in window.buttons():
        s = states(b)
        check("%s: %r is enabled, focusable and has the click action" % (name, b.name),
              {pyatspi.STATE_ENABLED, pyatspi.STATE_SENSITIVE, pyatspi.STATE_FOCUSABLE} <= s
              and b.queryAction().getName(0) == "click")
        is_default = b.name == default_button
        check("%s: %r is %sfocused and %sthe default (%s)" % (name, b.name, "" if is_default else "not ",
                                                               "" if is_default else "not ",
                                                               " ".join(sorted(pyatspi.stateToString(x) for x in s))),
              (pyatspi.STATE_FOCUSED in s) == is_default and (pyatspi.STATE_IS_DEFAULT in s) == is_default)


def on_registry():
    return any(app is not None and app.name == APPLICATION for app in pyatspi.Registry.getDesktop(0))


def main():
    global screen_set, APPLICATION
    if sys.argv[1] == "--app":
        APPLICATION = sys.argv[2]
        del sys.argv[1:3]
    if sys.argv[1] == "--listen":
        for event in ("object:state-changed", "object:property-change", "object:children-changed", "focus:",
                      "window:activate"):
            pyatspi.Registry.registerEventListener(on_event, event)
        pump(float(sys.argv[2]))
        return
    if sys.argv[1] in ("--present", "--absent"):
        seconds = float(sys.argv[2])
        if sys.argv[1] == "--present":
            check("%s comes onto the accessibility registry" % APPLICATION, wait_for(on_registry, seconds))
        else:
            check("%s stays off the accessibility registry for %g s" % (APPLICATION, seconds),
                  stays(lambda: not on_registry(), seconds))
        finish()
    resources, language = sys.argv[1], sys.argv[2]
    refused_click = "--refused-click" in sys.argv[3:]
    english = Screens(texts_of(resources, "english"))
    screen_set = Screens(texts_of(resources, language))
    names = language_names(resources)

    listener = pyatspi.Registry
    for event in ("object:state-changed:showing", "object:state-changed:focused",
                  "object:property-change:accessible-value"):
        listener.registerEventListener(on_event, event)

    app = find_application(30)
    if not check("the application %s is on the accessibility registry" % APPLICATION, app is not None):
        finish()
    found_at = time.monotonic()
    window = Window(app)
    check("its toolkit is JUCE", app.get_toolkit_name() == "JUCE")
    check("the language screen shows in English", wait_for(lambda: window.shows(english.language), 10))

    # The language box: a combo box named by its choice, with the list of the twelve languages.
    box = window.of_role(pyatspi.ROLE_COMBO_BOX)
    check("the language screen has one combo box", len(box) == 1)
    box = box[0]
    check("it is named by the chosen language and described by the heading",
          box.name == names[0] and box.description == english.heading)
    menu = [c for c in children(box) if c.getRole() == pyatspi.ROLE_MENU]
    items = children(menu[0]) if menu else []
    check("its list holds the twelve languages as menu items: %r" % [i.name for i in items],
          [i.name for i in items] == names and all(i.getRole() == pyatspi.ROLE_MENU_ITEM for i in items))
    check("the chosen one is selected, in the list and through the box's selection",
          pyatspi.STATE_SELECTED in states(items[0]) and box.querySelection().isChildSelected(0)
          and box.querySelection().nSelectedChildren == 1)

    if language != "english":
        # Chosen as a user chooses in the list: the whole screen turns to the language at once.
        wanted = names.index(dict(japanese="日本語").get(language, language))
        check("choosing %s through the box's selection is taken" % names[wanted],
              box.querySelection().selectChild(wanted))
        check("the screen turns to %s" % names[wanted], wait_for(lambda: window.shows(screen_set.language), 10))
        check("the box is now named %s" % names[wanted], wait_for(lambda: box.name == names[wanted], 5))
    check_screen(window, screen_set.language, "language", default_button=screen_set.language["buttons"][0])

    # The device plugs in 1.5 s after start; the press guard's interval since the last screen
    # change is long past by then too.
    pump(max(0.0, 3.0 - (time.monotonic() - found_at)) + GUARD_SECONDS)
    ok = window.button(screen_set.language["buttons"][0])
    check("OK clicked through AT-SPI is taken", click(ok))
    if refused_click:
        # Clicked again at once: the application takes the calls in order, so this one comes after
        # OK's click has brought the ready screen, where Start has OK's place; to the press guard it
        # is the rest of a double-click. (at-spi2-atk answers a click before doing it, so the
        # answer says nothing; what the click did is what counts.)
        click(ok)
    check("the ready screen shows (device 1.02, file 1.23)", wait_for(lambda: window.shows(screen_set.ready), 10))
    check_screen(window, screen_set.ready, "ready", default_button=screen_set.ready["buttons"][0])
    ready_text = "\n\n".join(screen_set.ready["blocks"])
    check("the ready screen was announced with its text",
          wait_for(lambda: ready_text in events["notifications"], 5))
    if refused_click:
        check("the click on Start right after the screen changed was refused: the ready screen stays",
              stays(lambda: window.shows(screen_set.ready), GUARD_SECONDS))

    # Start: the updating screen with the progress bar, whose value moves up to the end.
    pump(GUARD_SECONDS)
    check("Start clicked through AT-SPI is taken", click(window.button(screen_set.ready["buttons"][0])))
    check("the updating screen shows", wait_for(lambda: window.shows(screen_set.updating), 10))
    check_screen(window, screen_set.updating, "updating")
    bars = window.of_role(pyatspi.ROLE_PROGRESS_BAR)
    check("the updating screen has a progress bar from 0 to 1",
          len(bars) == 1 and bars[0].queryValue().minimumValue == 0.0 and bars[0].queryValue().maximumValue == 1.0)
    samples = []

    def sample_until_complete():
        if bars:
            try:
                samples.append(bars[0].queryValue().currentValue)
            except Exception:
                pass
        return window.shows(screen_set.complete)

    check("the complete screen ends the update", wait_for(sample_until_complete, 60))
    partial = [v for v in samples if 0.0 < v < 1.0]
    print("progress values read: %d, of which part-way: %d; value changes heard: %d" %
          (len(samples), len(partial), len(events["values"])), flush=True)
    check("the progress bar's value was read part-way", len(partial) >= 1)
    check("it never went back", all(b >= a for a, b in zip(samples, samples[1:])))
    check("its value changes were heard as events, part-way too",
          any(0.0 < v < 1.0 for v in events["values"]))
    check_screen(window, screen_set.complete, "complete", default_button=screen_set.complete["buttons"][0])
    complete_text = "\n\n".join(screen_set.complete["blocks"])
    check("the complete screen was announced with its text",
          wait_for(lambda: complete_text in events["notifications"], 5))

    pump(GUARD_SECONDS)
    check("OK on the complete screen clicked through AT-SPI is taken",
          click(window.button(screen_set.complete["buttons"][0])))
    finish()


if __name__ == "__main__":
    main()
