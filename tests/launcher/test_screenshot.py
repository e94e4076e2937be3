"""scripts/screenshot.py still draws the screen door: a real node, the
caller's stream on pyte, the picture in CGA colours."""
import os
import subprocess
import sys

from PIL import Image

from zembtest import ROOT


def test_screenshot_shows_the_screen_door(pipedir, tmp_path):
    out = str(tmp_path / "shot.png")
    r = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "screenshot.py"), out],
                       capture_output=True, timeout=120)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    img = Image.open(out).convert("RGB")
    assert img.size[0] > 600 and img.size[1] > 400
    colours = set(img.getdata())
    # the title bar's CGA blue, the bright yellow row markers, black
    for rgb in ((0x00, 0x00, 0xAA), (0xFF, 0xFF, 0x55), (0x00, 0x00, 0x00)):
        assert rgb in colours
