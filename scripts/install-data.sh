#!/usr/bin/env bash
# Lays out the data folder "<documents>/ORVANE SCANNER/" and copies the files the
# project ships (shaders, pictures, cutting tools) where they are missing, then makes
# the samples with the generator the build made.
# A user's own files are never overwritten.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
documents=${XDG_DOCUMENTS_DIR:-}
if [ -z "$documents" ] && command -v xdg-user-dir >/dev/null; then
  documents=$(xdg-user-dir DOCUMENTS 2>/dev/null || true)
  [ "$documents" = "$HOME" ] && documents=""
fi
documents=${documents:-$HOME/Documents}
data="$documents/ORVANE SCANNER"
for sub in "Samples/models" "Samples/calibration_images" "CapturedImages" "CapturedVideos" \
           "3DCuttingTools" "Shaders" "Images"; do
  mkdir -p "$data/$sub"
done
if [ -d "$here/data" ]; then
  (cd "$here/data" && find . -type f ! -name README.md -print0) | while IFS= read -r -d '' f; do
    target="$data/${f#./}"
    mkdir -p "$(dirname "$target")"
    [ -e "$target" ] || cp "$here/data/$f" "$target"
  done
fi
# The sample models, calibration photographs and offline scan set are made by the build.
generator="$here/build/bin/orvane-make-data"
if [ -x "$generator" ]; then
  "$generator" "$data/" || echo "Some samples could not be made (see above); the program starts without them." >&2
else
  echo "No samples made: build the target orvane_make_data first (run.sh does)." >&2
fi
echo "Data folder: $data"
