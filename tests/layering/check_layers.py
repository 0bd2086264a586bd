#!/usr/bin/env python3
"""Checks that every source file includes only headers of the layers it may use."""
import pathlib
import re
import sys

# Above the managers: the screen floors, the screens on them, the application on top.
FLOORS = ["screenbase", "widgets", "richtext", "textinput"]
SCREENS = ["room", "hall", "account", "showwall"]
UNDER_FLOORS = ["platform/ui", "platform/foundation", "platform/kits", "LumoraModel"]
ALLOWED = {
    "RoomKernel": ["RoomKernel"],
    "omgSDK": ["omgSDK", "RoomKernel/base"],
    "avengine": ["avengine", "RoomKernel/base"],
    "platform/foundation": ["platform/foundation"],
    "platform/kits": ["platform/kits", "platform/foundation"],
    "platform/ui": ["platform/ui", "platform/foundation"],
    "LumoraModel/model": ["LumoraModel/model", "platform/foundation", "RoomKernel"],
    "LumoraModel/services": ["LumoraModel", "omgSDK", "avengine", "RoomKernel",
                             "platform/foundation", "platform/kits"],
}
ALLOWED.update({
    "richtext": ["richtext"] + UNDER_FLOORS,
    # The screen bases and the widgets use each other (the segmented view animates through
    # the UI utility; the share sheet tips on the base screen).
    "screenbase": ["screenbase", "widgets"] + UNDER_FLOORS,
    "widgets": ["widgets", "screenbase"] + UNDER_FLOORS,
    "textinput": ["textinput", "screenbase", "widgets"] + UNDER_FLOORS,
})
for screen in SCREENS:
    ALLOWED[screen] = SCREENS + FLOORS + UNDER_FLOORS
ALLOWED["app"] = ["app"] + SCREENS + FLOORS + UNDER_FLOORS

PROJECT_ROOTS = ["RoomKernel", "omgSDK", "avengine", "platform", "LumoraModel", "app"] + FLOORS + SCREENS
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# GTK, GLib and WebKit stay inside the web view's engine module, so nothing else loads them.
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<((?:gtk|gdk|webkit2|jsc|glib|gio|libsoup)[-/.][^>]*)>')
GTK_LAYER = "platform/ui/webview/webkit"


def layer_of(rel):
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if rel == layer or rel.startswith(layer + "/"):
            return layer
    return None


def main(root):
    root = pathlib.Path(root)
    errors = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".c", ".cc"):
            continue
        rel = path.relative_to(root).as_posix()
        layer = layer_of(rel)
        if layer is None:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            system = SYSTEM_INCLUDE.match(line)
            if system and not (rel == GTK_LAYER or rel.startswith(GTK_LAYER + "/")):
                errors.append(f"{rel}:{number}: only {GTK_LAYER} may include <{system.group(1)}>")
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target.split("/")[0] not in PROJECT_ROOTS:
                continue  # relative include inside the folder
            if not any(target == a or target.startswith(a + "/") for a in ALLOWED[layer]):
                errors.append(f"{rel}:{number}: layer {layer} may not include {target}")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
