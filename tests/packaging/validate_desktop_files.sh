#!/usr/bin/env bash
# Checks the desktop entry and the AppStream metainfo as the desktop tools read them, that the metainfo has
# a dated release entry for the project's version and the package changelog's newest entry is that version,
# and that every screenshot the metainfo names is a picture in the tree of the size it states. Arguments: the desktop file, the generated metainfo file, the project's
# version, the source folder. Skips (77) when a tool is missing.
set -euo pipefail
desktop="$1"
metainfo="$2"
version="$3"
source_dir="$4"
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is not installed"; exit 77; }
command -v appstreamcli >/dev/null || { echo "appstreamcli is not installed"; exit 77; }
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
python3 - "$metainfo" "$version" "$source_dir" <<'PY'
import re, struct, sys
import xml.etree.ElementTree as ET

metainfo, version, source = sys.argv[1:4]
root = ET.parse(metainfo).getroot()
failures = []
releases = {r.get("version"): r.get("date") for r in root.iter("release")}
if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", releases.get(version) or ""):
    failures.append(f"no release entry with a date for version {version}")
with open(f"{source}/packaging/changelog", encoding="utf-8") as changelog:
    if not changelog.readline().startswith(f"vovavev ({version}) "):
        failures.append(f"the newest entry of packaging/changelog is not version {version}")
for image in root.iter("image"):
    found = re.search(r"/raw/main/(.+)$", image.text or "")
    if not found:
        failures.append(f"screenshot {image.text} is not a file of the repository")
        continue
    path = f"{source}/{found.group(1)}"
    try:
        with open(path, "rb") as png:
            head = png.read(24)
    except OSError:
        failures.append(f"screenshot {found.group(1)} is not in the tree")
        continue
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        failures.append(f"screenshot {found.group(1)} is not a PNG")
        continue
    width, height = struct.unpack(">II", head[16:24])
    if (str(width), str(height)) != (image.get("width"), image.get("height")):
        failures.append(f"screenshot {found.group(1)} is {width}x{height}, the metainfo says "
                        f"{image.get('width')}x{image.get('height')}")
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
