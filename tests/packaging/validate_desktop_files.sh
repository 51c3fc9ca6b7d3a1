#!/usr/bin/env bash
# Checks the desktop entry and the AppStream metainfo as the desktop tools read them.
# Arguments: the desktop file and the generated metainfo file. Skips (77) when a tool is missing.
set -euo pipefail
desktop="$1"
metainfo="$2"
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is not installed"; exit 77; }
command -v appstreamcli >/dev/null || { echo "appstreamcli is not installed"; exit 77; }
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
