#!/usr/bin/env python3
"""Writes the navigation panel's tab icons as SVG (24x24 design, grey and hover blue).
The PNGs beside this script were rendered from them at 48x48 with Qt's QSvgRenderer."""
import os

ICONS = {
    "outline": '<circle cx="5" cy="6" r="1.6" fill="C"/><circle cx="5" cy="12" r="1.6" fill="C"/><circle cx="5" cy="18" r="1.6" fill="C"/>'
               '<path d="M9 6h11M11 12h9M11 18h9" stroke="C" stroke-width="2" stroke-linecap="round"/>',
    "thumbnail": '<rect x="3" y="3" width="7.5" height="7.5" rx="1" fill="none" stroke="C" stroke-width="1.8"/>'
                 '<rect x="13.5" y="3" width="7.5" height="7.5" rx="1" fill="none" stroke="C" stroke-width="1.8"/>'
                 '<rect x="3" y="13.5" width="7.5" height="7.5" rx="1" fill="none" stroke="C" stroke-width="1.8"/>'
                 '<rect x="13.5" y="13.5" width="7.5" height="7.5" rx="1" fill="none" stroke="C" stroke-width="1.8"/>',
    "bookmark": '<path d="M6 3h12v18l-6-4.5L6 21z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/>',
    "customtag": '<path d="M3 12V4a1 1 0 0 1 1-1h8l9 9-9 9z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/>'
                 '<circle cx="8" cy="8" r="1.8" fill="C"/>',
    "annot": '<path d="M4 4h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1h-9l-5 4v-4H4a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/>'
             '<path d="M7 8h10M7 12h7" stroke="C" stroke-width="1.8" stroke-linecap="round"/>',
    "maplayer": '<path d="M12 3l9 5-9 5-9-5z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>'
                '<path d="M3 12l9 5 9-5M3 16l9 5 9-5" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>',
    "signature": '<circle cx="12" cy="12" r="8.5" fill="none" stroke="C" stroke-width="2"/>'
                 '<path d="M12 7.2l1.4 2.9 3.2.4-2.3 2.2.6 3.2L12 14.4l-2.9 1.5.6-3.2-2.3-2.2 3.2-.4z" fill="C"/>',
    "multiDoc": '<path d="M8 3h9l4 4v11H8z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>'
                '<path d="M5 7v14h11" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>',
    "modify": '<path d="M4 20l1-4L16 5l3 3L8 19z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>'
              '<path d="M14 7l3 3" stroke="C" stroke-width="1.8"/><path d="M4 21h16" stroke="C" stroke-width="1.6" stroke-linecap="round"/>',
    "attached": '<path d="M16.5 7.5l-7 7a2 2 0 0 0 2.8 2.8l7.5-7.5a4 4 0 0 0-5.7-5.7l-7.6 7.6a6 6 0 0 0 8.5 8.5l6-6" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/>',
}
COLORS = {"": "#5A5A5A", "_hover": "#2B6CD4"}

here = os.path.dirname(os.path.abspath(__file__))
for name, body in ICONS.items():
    for suffix, color in COLORS.items():
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
               + body.replace('"C"', '"%s"' % color) + '</svg>\n')
        with open(os.path.join(here, name + suffix + ".svg"), "w") as f:
            f.write(svg)
