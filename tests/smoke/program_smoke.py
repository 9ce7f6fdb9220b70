#!/usr/bin/python3
"""Starts the built program under a real X server with a spectrum on its command line, grabs its
window, checks that the spectrum's colour stands in the plot area, and closes the window as a window
manager would (WM_DELETE_WINDOW): the program must end with exit code 0.

    program_smoke.py <program folder> <spectrum.pdz>

The program runs from a scratch program folder that links to the real one's libraries and data, so
its settings file never lands in the build.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, protocol

SPECTRUM_RED = (255, 0, 0)  # colour slot 0 by default
MIN_RED_PIXELS = 200        # a drawn spectrum leaves far more than this
# The plot area lies below the command row and the tool strip (900 twips, 60 pixels, from the top of
# the client area); the red connection image above it must not count.
PLOT_TOP_PIXELS = 70


def free_display() -> int:
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise RuntimeError("no free X display number")


def start_server():
    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        print("Xvfb is not installed (tools/setup installs it)")
        sys.exit(1)
    number = free_display()
    server = subprocess.Popen([xvfb, f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            try:
                return server, display.Display(f":{number}"), number
            except Exception:  # the socket exists before the server answers
                pass
        if server.poll() is not None:
            raise RuntimeError("Xvfb ended at start")
        time.sleep(0.1)
    server.kill()
    raise RuntimeError("Xvfb did not start")


def find_window(conn, title: str):
    """The first viewable window whose title is `title` or starts with it and " - " (the window
    shows the date and time behind the program's title)."""
    wm_name = conn.intern_atom("_NET_WM_NAME")
    utf8 = conn.intern_atom("UTF8_STRING")

    def walk(window):
        try:
            name = window.get_wm_name()
            if not name:
                prop = window.get_full_property(wm_name, utf8)
                name = prop.value.decode("utf-8", "replace") if prop else None
            attributes = window.get_attributes()
            if name and (name == title or name.startswith(title + " - ")) and attributes.map_state == X.IsViewable:
                return window
            for child in window.query_tree().children:
                found = walk(child)
                if found is not None:
                    return found
        except Exception:  # windows come and go while we look
            return None
        return None

    return walk(conn.screen().root)


def red_pixels(window) -> int:
    geometry = window.get_geometry()
    top = min(PLOT_TOP_PIXELS, geometry.height)
    image = window.get_image(0, top, geometry.width, geometry.height - top, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    count = 0
    # 24-bit depth arrives as 4 bytes per pixel, blue first.
    for i in range(0, len(data) - 3, 4):
        if data[i] == 0 and data[i + 1] == 0 and data[i + 2] == 255:
            count += 1
    return count


def close_as_window_manager(conn, window):
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    conn.flush()


def main() -> int:
    program_folder = pathlib.Path(sys.argv[1]).resolve()
    spectrum = pathlib.Path(sys.argv[2]).resolve()
    server, conn, number = start_server()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="q5smoke"))
    program = None
    try:
        for item in program_folder.iterdir():
            if item.is_file() and item.name != "Q5KORU.Mca":
                (scratch / item.name).symlink_to(item)
        env = dict(os.environ)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        env.update({"DISPLAY": f":{number}", "Q5KORU_HOME": str(scratch), "Q5KORU_COM1": "sim",
                    "ASAN_OPTIONS": "detect_leaks=0"})
        program = subprocess.Popen([str(scratch / "Q5KORU"), str(spectrum)], env=env, cwd=scratch)

        window = None
        deadline = time.monotonic() + 60
        while window is None and time.monotonic() < deadline:
            if program.poll() is not None:
                print(f"the program ended before its window showed (exit {program.returncode})")
                return 1
            time.sleep(0.3)
            window = find_window(conn, "Q5KORU")
        if window is None:
            print("no window titled Q5KORU appeared")
            return 1

        red = 0
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            time.sleep(0.5)
            red = red_pixels(window)
            if red >= MIN_RED_PIXELS:
                break
        print(f"spectrum-coloured pixels: {red}")
        if red < MIN_RED_PIXELS:
            print("the spectrum is not drawn in its colour")
            return 1

        close_as_window_manager(conn, window)
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            print("the program did not end after the window manager closed its window")
            return 1
        print(f"exit code {code}")
        return 0 if code == 0 else 1
    finally:
        if program is not None and program.poll() is None:
            program.kill()
        conn.close()
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
