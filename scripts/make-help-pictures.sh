#!/usr/bin/env bash
# Draws the Help menu's reference cards into data/Images/ with ImageMagick from the text below.
# Run again after a shortcut or mouse control changes; install-data.sh copies the results.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/data/Images"
mkdir -p "$out"
font=DejaVu-Sans
mono=DejaVu-Sans-Mono

keys_left="View
  0          Reset view
  1 .. 6     Top, Bottom, Front, Back,
             Right, Left
  o          Perspective / parallel view
  w  s       Turn about X
  a  d       Turn about Y
  Arrows     Pan left/right, zoom in/out
  PgUp PgDn  Pan up/down
  r          Animation on/off
  Shift+R    Reverse the animation

Rendering
  p  Points        t  Dots
  l  Wireframe     h  Hidden lines
  e  Edges         m  Mesh
  b  Bounding box  g  Grids
  c  Info          Alt+3  3D axis"
keys_right="File
  Alt+N  New project
  Alt+I  Import
  Alt+O  Import without barycenter
  Alt+A  Append
  Alt+R  Reload
  Alt+X  Export
  Alt+S  Save screenshot
  Alt+Q  Exit

Images and settings
  Alt+9    Save image with applied filter
  Shift+Z  Revert to original image
  Alt+B    Current image as background
  Shift+V  Current screen as background
  Alt+U    Unload background image
  Alt+P    Options
  Shift+S  Save settings"

convert -size 800x534 xc:white \
  -fill '#1d4f91' -draw 'rectangle 0,0 800,54' \
  -font "$font" -pointsize 26 -fill white -annotate +24+37 'ORVANE SCANNER  -  Keyboard Shortcuts' \
  -font "$mono" -pointsize 14 -fill '#202020' \
  -annotate +24+88 "$keys_left" -annotate +420+88 "$keys_right" \
  -fill none -stroke '#9aa7b8' -draw 'line 400,70 400,510' \
  -strip "$out/KeyboardShortcuts.png"

mouse="Left drag          Turn the model
Middle drag        Zoom
Ctrl+Middle drag   Pan
Wheel              Zoom in and out
Ctrl+Left click    Pick a point for
                   the cutting planes
Alt+Left drag      Select a rectangle
(Shift+Alt+Left where the window
 manager keeps Alt+drag)"

convert -size 352x261 xc:white \
  -fill '#1d4f91' -draw 'rectangle 0,0 352,40' \
  -font "$font" -pointsize 19 -fill white -annotate +14+28 'Mouse Controls' \
  -font "$mono" -pointsize 12 -fill '#202020' -annotate +14+66 "$mouse" \
  -strip "$out/MouseControls.png"
echo "Pictures written to $out"
