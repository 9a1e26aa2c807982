#!/usr/bin/env bash
# Starts the bundled demo: in a window when a display is available,
# otherwise headless, writing what the screen shows to demo.png.
set -euo pipefail
build="${1:-build}"
demo="$build/guest/demo.exe"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/kivo-play" --console --exe "$demo"
fi
echo "No display: running the demo headless for 600 frames."
"$build/kivo-play" --headless --console --frames 600 --screenshot "$build/demo.png" --exe "$demo"
echo "The last frame is in $build/demo.png"
