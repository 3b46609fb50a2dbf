#!/usr/bin/env bash
# Rebuilds the import fixtures with independent tools. Needs: afterwriting (npm ci in
# bench/pdf-export), qpdf, poppler-utils, img2pdf, libreoffice, pandoc, /usr/bin/python3 with python3-docx.
# Run from anywhere; writes into this folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
afterwriting="$repo/bench/pdf-export/node_modules/.bin/afterwriting"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here"

# PDF from Fountain: US Letter, scene numbers on both sides, bold headings, split speeches.
"$afterwriting" --source pdf/night-train.fountain --pdf pdf/night-train.pdf --overwrite \
  --setting print_profile=usletter --setting scenes_numbers=both --setting embolden_scene_headers=true >/dev/null
# The same on A4 paper, whose title page is centred left of the Letter centre.
"$afterwriting" --source pdf/night-train.fountain --pdf pdf/night-train-a4.pdf --overwrite \
  --setting print_profile=a4 --setting scenes_numbers=both --setting embolden_scene_headers=true >/dev/null
# Dual dialogue: two speeches side by side.
"$afterwriting" --source pdf/dual.fountain --pdf pdf/dual.pdf --overwrite --setting print_profile=usletter >/dev/null
# A user password keeps it closed; an owner password alone only restricts printing and copying.
qpdf --encrypt secret owner 256 -- pdf/night-train.pdf pdf/user-password.pdf
qpdf --encrypt '' owner 256 --print=none -- pdf/night-train.pdf pdf/owner-password.pdf

# A scan: the second page as a small grey picture, no text.
pdftoppm -f 2 -l 2 -r 40 -gray -png pdf/night-train.pdf "$work/scan"
img2pdf "$work"/scan*.png -o pdf/scan.pdf

# A file cut off after its first 2000 bytes.
head -c 2000 pdf/night-train.pdf > pdf/truncated.pdf

# Laid-out text pages, one column per 7.2 points (a 12-point fixed-pitch face).
pdftotext -layout -fixed 7.2 pdf/night-train.pdf text/night-train.txt

# Word documents made by python-docx and pandoc.
/usr/bin/python3 make-docx.py
# The styled document printed to PDF by LibreOffice.
profile="$work/profile"
soffice -env:UserInstallation="file://$profile" --headless --convert-to pdf --outdir "$work" word/harbour.docx >/dev/null
cp "$work/harbour.pdf" pdf/harbour.pdf

# Celtx packages built with Python's zipfile.
python3 make-celtx.py
